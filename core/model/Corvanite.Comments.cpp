#include "Corvanite.Comments.h"

namespace corvanite {

TCellCommentList::TCellCommentList() = default;

}  // namespace corvanite

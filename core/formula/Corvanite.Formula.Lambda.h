#pragma once
// LAMBDA values: a closure holds its parameter names and a private copy of
// its body and captures nothing; the names in the body are looked up when it
// is invoked.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Formula.Parser.h"

namespace corvanite {

class ILambdaClosure {
 public:
  virtual ~ILambdaClosure() = default;
  [[nodiscard]] virtual int32_t GetParamCount() const = 0;
  // The empty text for an index outside 0 .. count - 1.
  [[nodiscard]] virtual std::u16string GetParamName(int32_t AIndex) const = 0;
  // Owned by the closure.
  [[nodiscard]] virtual const TAstNode* GetBody() const = 0;
};

using ILambdaClosurePtr = std::shared_ptr<ILambdaClosure>;

class TLambdaClosure : public ILambdaClosure {
 public:
  TLambdaClosure(std::vector<std::u16string> AParamNames, TAstNodePtr ABody)
      : FParamNames(std::move(AParamNames)), FBody(std::move(ABody)) {}
  [[nodiscard]] int32_t GetParamCount() const override { return static_cast<int32_t>(FParamNames.size()); }
  [[nodiscard]] std::u16string GetParamName(int32_t AIndex) const override;
  [[nodiscard]] const TAstNode* GetBody() const override { return FBody.get(); }

 private:
  std::vector<std::u16string> FParamNames;
  TAstNodePtr FBody;
};

// A deep copy of the node and everything under it; null for null.
[[nodiscard]] TAstNodePtr CloneAstNode(const TAstNode* ANode);
// A function node without arguments and with a name.
[[nodiscard]] bool IsLetIdentifier(const TAstNode* ANode) noexcept;
// The identifier's name as LocalNameKey gives it; empty for any other node.
[[nodiscard]] std::u16string LetIdentifierName(const TAstNode* ANode);
// The key of a LET or LAMBDA name: trimmed, without "$", upper-cased, and
// without the "_xlpm." that files store before parameter names.
[[nodiscard]] std::u16string LocalNameKey(std::u16string_view AName);

}  // namespace corvanite

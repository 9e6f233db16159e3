#pragma once
// The tools the assistant offers to the model, and the dispatcher that runs
// one tool call of the model against a host. The tool names and their
// parameter names are the wire contract between the two.

#include "Corvanite.AI.Types.h"

#include <string>
#include <vector>

namespace corvanite {

class ICorvaniteAIHost;

// The fixed catalogue: 87 entries, every schema a compact JSON Schema object
// ({"type":"object","properties":{…},"required":[…]}).
[[nodiscard]] std::vector<TCorvaniteAIToolDef> CorvaniteAIToolDefinitions();

// Runs the call on the user-interface thread and returns the text for the
// model; every failure is a text beginning "Error:". Never raises.
[[nodiscard]] std::u16string CorvaniteAIExecuteTool(ICorvaniteAIHost* AHost, const TCorvaniteAIToolCall& ACall) noexcept;

}  // namespace corvanite

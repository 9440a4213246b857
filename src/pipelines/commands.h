#pragma once
// The pipeline editor's commands: get_pipeline, save_pipeline, reset_pipeline,
// pipeline_default_prompt and pipeline_catalog. All synchronous; none emits "data-changed".
#include "command/table.h"

namespace flow {

void register_commands(command::CommandTable& table);

}  // namespace flow

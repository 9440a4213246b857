#pragma once
// Puts the refinement steps' operations into the pipeline engine.

namespace refine {

// Fills the refinement members of flow::operations(). Idempotent.
void install_services();

}  // namespace refine

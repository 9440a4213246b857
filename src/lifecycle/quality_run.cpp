#include "lifecycle/quality_run.h"

namespace pipeline {

nlohmann::json run_quality(db::Db&, std::int64_t) {
  // Filled in by the generation lifecycle, which owns the quality run.
  throw Error("quality checks are not available yet");
}

}  // namespace pipeline

#include "pipelines/commands.h"

#include "pipelines/pipelines.h"

using json = nlohmann::json;

namespace flow {

void register_commands(shell::CommandTable& table) {
  using shell::Mode;
  table.add("get_pipeline", Mode::sync, [](shell::Ctx& ctx, const shell::Args& a) {
    return get_pipeline(ctx.database(), a.text("kind"), a.opt_integer("siteId"));
  });
  table.add("save_pipeline", Mode::sync, [](shell::Ctx& ctx, const shell::Args& a) {
    std::string kind = a.text("kind");
    auto site_id = a.opt_integer("siteId");
    const json given = a.value("steps");
    std::vector<Step> steps;
    try {
      steps = read_steps(given);
    } catch (const Error& e) {
      a.fail("steps", e.what());
    }
    return json(save_pipeline(ctx.database(), kind, site_id, std::move(steps)));
  });
  table.add("reset_pipeline", Mode::sync, [](shell::Ctx& ctx, const shell::Args& a) {
    reset_pipeline(ctx.database(), a.text("kind"), a.opt_integer("siteId"));
    return json();
  });
  table.add("pipeline_default_prompt", Mode::sync, [](shell::Ctx&, const shell::Args& a) {
    return json(pipeline_default_prompt(a.text("step"), a.text("lang")));
  });
  table.add("pipeline_catalog", Mode::sync,
            [](shell::Ctx&, const shell::Args&) { return catalog(); });
}

}  // namespace flow

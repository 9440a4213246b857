/*
 * Binds the pipeline command names to the functions that do the work. The handlers read their
 * arguments by name and return the result as JSON; save_pipeline also looks at the raw request
 * text and validates the steps before it stores them.
 */
#include "pipelines/commands.h"

#include "pipelines/pipelines.h"

using json = nlohmann::json;

namespace flow {

void register_commands(command::CommandTable& table) {
  using command::Mode;
  static const command::Entry entries[] = {
      {"get_pipeline", Mode::sync,
       [](command::Ctx& ctx, const command::Args& a) {
         return get_pipeline(ctx.database(), a.text("kind"), a.opt_integer("siteId"));
       }},
      {"save_pipeline", Mode::sync,
       [](command::Ctx& ctx, const command::Args& a) {
         std::string kind = a.text("kind");
         auto site_id = a.opt_integer("siteId");
         const json given = a.value("steps");
         // Parsing kept only the last of a repeated member: the received text still has both.
         std::vector<std::string> duplicates;
         // Without a request there is no text to search, and read_steps gets an empty list.
         if (ctx.request) {
           std::vector<std::string> path{"steps"};
           // When the arguments sit under a member of the request, its name leads the path: "args"
           // gives {"args", "steps"}.
           if (!ctx.request->member.empty()) path.insert(path.begin(), ctx.request->member);
           duplicates = repeated_step_members(ctx.request->text, std::move(path));
         }
         std::vector<Step> steps;
         try {
           steps = read_steps(given, duplicates);
         } catch (const Error& e) {
           a.fail("steps", e.what());
         }
         // Stands outside the try, so that an error while saving is not reported as a fault in the
         // "steps" argument.
         return json(save_pipeline(ctx.database(), kind, site_id, std::move(steps)));
       }},
      {"reset_pipeline", Mode::sync,
       [](command::Ctx& ctx, const command::Args& a) {
         reset_pipeline(ctx.database(), a.text("kind"), a.opt_integer("siteId"));
         return json();
       }},
      {"pipeline_default_prompt", Mode::sync,
       [](command::Ctx&, const command::Args& a) {
         return json(pipeline_default_prompt(a.text("step"), a.text("lang")));
       }},
      {"pipeline_catalog", Mode::sync,
       [](command::Ctx&, const command::Args&) { return catalog(); }},
  };
  table.add(entries);
}

}  // namespace flow

/*
 * Serves picture work on articles in two ways: as commands run from the app's command table, and
 * as operations the pipelines call through flow::operations(). The commands read the article under
 * the database lock, let it go for the slow download or model request, and take it again to write
 * the result. regenerate_images also checks that the article is still as it was read, since it
 * replaces the whole content. The operations write nothing to the article themselves; they convert
 * between the media types and the flow types and hand the result back.
 */
#include "images/commands.h"

#include "images/images.h"
#include "images/media.h"
#include "pipelines/operations.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "store/brief_answers.h"

using json = nlohmann::json;
using command::Args;
using command::Ctx;

namespace images {
namespace {

// Title, focus keyword, excerpt and site language of an article, for its alt text.
struct AltInput {
  // alt_input fills these by position, so a change of order here must be made there too.
  std::string title, focus_keyword, excerpt, language;
};

AltInput alt_input(db::Db& db, std::int64_t article_id) {
  auto lk = db.lock();
  // The inner join means an article whose site row is gone is reported as not found as well.
  auto row = db::row(lk,
                     "SELECT a.title, a.focus_keyword, a.excerpt, s.language FROM articles a JOIN "
                     "sites s ON s.id=a.site_id WHERE a.id=?1",
                     {article_id});
  if (!row) throw Error("Article not found");
  return {platform::text_member(*row, "title"), platform::text_member(*row, "focus_keyword"),
          platform::text_member(*row, "excerpt"), platform::text_member(*row, "language", "nl")};
}

json regenerate_images(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("articleId");
  Keys k = keys(ctx.database());
  json article, brief = json::object();
  {
    // This block ends the lock before the pictures are made; what is needed later is moved out
    // into article and brief.
    auto lk = ctx.db->lock();
    auto row = db::row(lk, "SELECT * FROM articles WHERE id=?1", {id});
    if (!row) throw Error("Article not found");
    article = std::move(*row);
    const json& brief_id = article["brief_id"];
    if (brief_id.is_number_integer() && brief_id.get<std::int64_t>() >= 0) {
      // The brief only adds search terms, so a failed read leaves brief an empty object and the
      // pictures are made without them.
      try {
        if (auto b = db::row(lk, "SELECT brief_content FROM briefs WHERE id=?1",
                             {brief_id.get<std::int64_t>()}))
          brief = std::move(*b);
      } catch (const std::exception&) {
      }
    }
  }
  if (!k.image_api_key && !k.pixabay_api_key)
    throw Error("Add an OpenAI or Pixabay key in Settings");

  ImageSettings settings = load(ctx.database()).settings();
  json plan = db::json_col(brief, "brief_content");
  // value() throws on JSON that is not an object, so a missing or malformed plan becomes null
  // terms instead.
  json search_terms = plan.is_object() ? plan.value("image_search_terms", json()) : json();
  // Each picture is kept on the article as soon as it is paid for, so a restart, or a press
  // after an edit made meanwhile, pays only for the rest.
  auto result = media::generate_images(
      settings, media::ImageTerms::from_json(search_terms), platform::text_member(article, "title"),
      platform::text_member(article, "focus_keyword"), platform::text_member(article, "content"),
      {}, db::article_answers(ctx.db, id));
  // The pictures took minutes without the lock: an edit made meanwhile must not be lost, and
  // the paid pictures must not be lost to a busy store either.
  std::optional<std::string> featured;
  // Left empty when no featured picture was made; COALESCE in the update then keeps the one the
  // article has.
  if (result.featured) featured = result.featured->source();
  db::write_paid(*ctx.db, [&](db::Conn& c) {
    // updated_at is compared with the value read at the start: if that was 10:00:00 and an edit
    // set 10:03:10, no row matches and written is 0. IS is used because = would never match a null
    // updated_at.
    auto written = c.run(
        "UPDATE articles SET content=?1, featured_image=COALESCE(?2, featured_image), "
        "updated_at=datetime('now') WHERE id=?3 AND updated_at IS ?4",
        {result.content, featured, id, db::Param::from_json(article["updated_at"])});
    // Throwing here skips the drop below, so the kept answers remain for the next press.
    if (written == 0) throw Error("The article changed meanwhile; try again");
    db::drop_article_answers(c, id);
  });
  return platform::strings::join(result.log, "; ");
}

json generate_featured_alt(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("articleId");
  ImageConfig cfg = load(ctx.database());
  if (!cfg.image_api_key && !cfg.text_llm)
    throw Error("Add a Claude or OpenAI key for picture texts in Settings");
  AltInput in = alt_input(ctx.database(), id);
  auto alt = alt_text(cfg, in.title, in.focus_keyword, in.excerpt, in.language, {});
  if (!alt) throw Error("The model returned no alt text");
  auto lk = ctx.db->lock();
  // updated_at is left alone, so a regenerate_images running meanwhile still finds its article
  // unchanged; it doesn't write this column.
  lk->run("UPDATE articles SET featured_image_alt=?1 WHERE id=?2", {*alt, id});
  return *alt;
}

json set_featured_image(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("articleId");
  auto data_uri = media::fetch_image_as_data_uri(a.text("url"));
  if (!data_uri) throw Error("Could not download that image");
  AltInput in = alt_input(ctx.database(), id);
  // Unlike in generate_featured_alt, no alt text is not an error: a null ?2 keeps the old text and
  // the picture is still stored.
  auto alt =
      alt_text(load(ctx.database()), in.title, in.focus_keyword, in.excerpt, in.language, {});
  // Built by hand: a braced list would copy the data URI, which can run to many megabytes.
  db::Params params;
  // The order of these three must match ?1 to ?3, and data_uri is spent after the move.
  params.emplace_back(std::move(*data_uri));
  params.emplace_back(alt);
  params.emplace_back(id);
  auto lk = ctx.db->lock();
  lk->run(
      "UPDATE articles SET featured_image=?1, featured_image_alt=COALESCE(?2, "
      "featured_image_alt), updated_at=datetime('now') WHERE id=?3",
      params);
  return nullptr;
}

json search_stock_images(Ctx& ctx, const Args& a) {
  std::string query = a.text("query");
  Keys k = keys(ctx.database());
  if (!k.pixabay_api_key) throw Error("Add a Pixabay API key in Settings");
  return media::search_pixabay(*k.pixabay_api_key, query);
}

}  // namespace

void register_commands(command::CommandTable& table) {
  using command::Emits;
  using command::Mode;
  // search_stock_images has no Emits::changed because it only returns results and writes nothing.
  static const command::Entry entries[] = {
      {"regenerate_images", Mode::async, regenerate_images, Emits::changed},
      {"generate_featured_alt", Mode::async, generate_featured_alt, Emits::changed},
      {"set_featured_image", Mode::async, set_featured_image, Emits::changed},
      {"search_stock_images", Mode::async, search_stock_images},
  };
  table.add(entries);
}

void install_services() {
  auto& ops = flow::operations();
  ops.images_configured = [](db::Db& db) {
    ImageConfig cfg = load(db);
    return cfg.image_api_key.has_value() || cfg.pixabay_api_key.has_value();
  };
  ops.image_terms = [](const json& value) {
    auto terms = media::ImageTerms::from_json(value);
    // The raw value goes along as the source, from which generate_images below parses the terms
    // again.
    return flow::ImageTerms{std::move(terms.body_prompts), std::move(terms.body_captions), value};
  };
  ops.generate_images = [](db::Db& db, const flow::ImageRequest& request) {
    // The step may have filled the body prompts itself; the rest comes from the brief's terms.
    auto terms = media::ImageTerms::from_json(request.terms.source);
    // The request's prompts and captions replace the parsed ones even when they are empty.
    terms.body_prompts = request.terms.body_prompts;
    terms.body_captions = request.terms.body_captions;
    auto images =
        media::generate_images(load(db).settings(), terms, request.title, request.focus_keyword,
                               request.html, request.recent_featured, request.paid);
    flow::ArticleImages out{std::move(images.content), std::move(images.log), std::nullopt};
    if (images.featured)
      out.featured =
          flow::FeaturedImage{std::move(images.featured->alt), std::move(images.featured->url),
                              std::move(images.featured->data_uri)};
    return out;
  };
  ops.image_alt_text = [](db::Db& db, const std::string& excerpt, const std::string& title,
                          const std::string& topic, const std::string& language,
                          const db::PaidAnswers& paid) {
    // The order differs from the operation's own: excerpt comes first there but third here, and
    // topic takes the focus keyword's place. All are strings, so the compiler would not catch a
    // swap.
    auto alt = alt_text(load(db), title, topic, excerpt, language, paid);
    if (!alt) throw Error("The model returned no alt text");
    return *alt;
  };
}

}  // namespace images

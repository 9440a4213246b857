#include "store/schema.h"

namespace db::schema {

const std::array<const char*, 11> batches = {
    R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sites (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, domain TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT 'nl', webhook_url TEXT NOT NULL DEFAULT '',
  api_key TEXT NOT NULL DEFAULT '', min_posts_per_day INTEGER NOT NULL DEFAULT 1,
  max_posts_per_day INTEGER NOT NULL DEFAULT 1, is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS briefs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, title TEXT NOT NULL,
  focus_keyword TEXT NOT NULL, secondary_keywords TEXT NOT NULL DEFAULT '[]',
  article_type TEXT NOT NULL DEFAULT 'informational', notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'pending', error TEXT, scheduled_at TEXT, article_id INTEGER,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS articles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, brief_id INTEGER,
  title TEXT NOT NULL, slug TEXT NOT NULL DEFAULT '', content TEXT NOT NULL DEFAULT '',
  excerpt TEXT NOT NULL DEFAULT '', meta_title TEXT NOT NULL DEFAULT '',
  meta_description TEXT NOT NULL DEFAULT '', focus_keyword TEXT NOT NULL DEFAULT '',
  secondary_keywords TEXT NOT NULL DEFAULT '[]',
  article_type TEXT NOT NULL DEFAULT 'informational', faq_items TEXT NOT NULL DEFAULT '[]',
  featured_image TEXT, status TEXT NOT NULL DEFAULT 'draft', publish_at TEXT,
  wordpress_post_id TEXT, published_at TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS style_documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER REFERENCES sites(id) ON DELETE CASCADE, name TEXT NOT NULL,
  chunk_count INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS document_chunks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL REFERENCES style_documents(id) ON DELETE CASCADE,
  site_id INTEGER, chunk_index INTEGER NOT NULL, content TEXT NOT NULL, embedding BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, brief_id INTEGER, message TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, name TEXT NOT NULL,
  slug TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', UNIQUE(site_id, slug));
CREATE TABLE IF NOT EXISTS topics (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', writing_instructions TEXT NOT NULL DEFAULT '',
  keywords TEXT NOT NULL DEFAULT '[]', cluster_ideas TEXT NOT NULL DEFAULT '[]',
  cluster_min INTEGER, cluster_max INTEGER, strategic_intent TEXT NOT NULL DEFAULT 'traffic',
  category_id INTEGER, status TEXT NOT NULL DEFAULT 'pending',
  content_suggestions TEXT NOT NULL DEFAULT '[]', cluster_plan TEXT NOT NULL DEFAULT '{}',
  expansion_count INTEGER NOT NULL DEFAULT 0, error TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS clusters (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE,
  topic_id INTEGER REFERENCES topics(id) ON DELETE SET NULL, name TEXT NOT NULL,
  slug TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', pillar_article_id INTEGER,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS keyword_registry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, keyword TEXT NOT NULL,
  type TEXT NOT NULL, brief_id INTEGER, topic_id INTEGER, UNIQUE(site_id, keyword, type));
CREATE TABLE IF NOT EXISTS quality_checks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  check_type TEXT NOT NULL, score REAL NOT NULL, passed INTEGER NOT NULL,
  details TEXT NOT NULL DEFAULT '{}', checked_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE(article_id, check_type));
CREATE TABLE IF NOT EXISTS pipelines (
  id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, site_id INTEGER,
  steps TEXT NOT NULL, updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE UNIQUE INDEX IF NOT EXISTS pipelines_scope ON pipelines(kind, COALESCE(site_id, 0));
CREATE TABLE IF NOT EXISTS keyword_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE,
  seeds TEXT NOT NULL DEFAULT '[]', language TEXT NOT NULL DEFAULT 'nl',
  country TEXT NOT NULL DEFAULT 'nl', settings TEXT NOT NULL DEFAULT '{}',
  status TEXT NOT NULL DEFAULT 'pending', error TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS translations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  language TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', wordpress_post_id TEXT,
  url TEXT, error TEXT, updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE(article_id, language));
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS aff_cache (
  scope TEXT NOT NULL, kind TEXT NOT NULL, ckey TEXT NOT NULL, value TEXT NOT NULL,
  expires_at INTEGER NOT NULL, PRIMARY KEY (scope, kind, ckey));
CREATE INDEX IF NOT EXISTS aff_cache_exp ON aff_cache(expires_at);
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS analytics_metrics (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, article_id INTEGER,
  date TEXT NOT NULL, page_path TEXT NOT NULL, pageviews INTEGER NOT NULL DEFAULT 0,
  sessions INTEGER NOT NULL DEFAULT 0, users INTEGER NOT NULL DEFAULT 0,
  avg_session_duration REAL NOT NULL DEFAULT 0, bounce_rate REAL NOT NULL DEFAULT 0,
  conversions INTEGER NOT NULL DEFAULT 0, clicks INTEGER NOT NULL DEFAULT 0,
  impressions INTEGER NOT NULL DEFAULT 0, avg_position REAL, ctr REAL, search_queries TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')), UNIQUE(site_id, page_path, date));
CREATE INDEX IF NOT EXISTS idx_analytics_metrics_site_date ON analytics_metrics(site_id, date);
CREATE INDEX IF NOT EXISTS idx_analytics_metrics_article ON analytics_metrics(article_id, date);
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS kr_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE,
  seeds TEXT NOT NULL DEFAULT '[]', language TEXT NOT NULL DEFAULT 'nl',
  country TEXT NOT NULL DEFAULT 'nl', settings TEXT NOT NULL DEFAULT '{}',
  status TEXT NOT NULL DEFAULT 'pending', error TEXT,
  keywords_discovered INTEGER NOT NULL DEFAULT 0, keywords_analyzed INTEGER NOT NULL DEFAULT 0,
  clusters_created INTEGER NOT NULL DEFAULT 0, serper_credits_used INTEGER NOT NULL DEFAULT 0,
  started_at TEXT, completed_at TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS kr_clusters (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER NOT NULL REFERENCES kr_sessions(id) ON DELETE CASCADE,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, name TEXT NOT NULL,
  description TEXT, cluster_type TEXT NOT NULL DEFAULT 'supporting',
  avg_opportunity_score REAL, keyword_count INTEGER NOT NULL DEFAULT 0,
  suggested_pillar_keyword TEXT, topic_id INTEGER, promoted_at TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS kr_keywords (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER NOT NULL REFERENCES kr_sessions(id) ON DELETE CASCADE,
  site_id INTEGER NOT NULL REFERENCES sites(id) ON DELETE CASCADE, keyword TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'autosuggest', depth INTEGER NOT NULL DEFAULT 0,
  serp_data TEXT, serp_result_count INTEGER NOT NULL DEFAULT 0,
  paa_count INTEGER NOT NULL DEFAULT 0, ad_count INTEGER NOT NULL DEFAULT 0,
  has_shopping INTEGER NOT NULL DEFAULT 0, has_featured_snippet INTEGER NOT NULL DEFAULT 0,
  has_knowledge_panel INTEGER NOT NULL DEFAULT 0, serp_weakness_score REAL,
  intent_score REAL, intent_type TEXT, volume_proxy_score REAL, cpc_proxy_score REAL,
  opportunity_score REAL, ai_analysis TEXT,
  cluster_id INTEGER REFERENCES kr_clusters(id) ON DELETE SET NULL,
  status TEXT NOT NULL DEFAULT 'discovered', UNIQUE(session_id, keyword));
CREATE INDEX IF NOT EXISTS kr_keywords_session ON kr_keywords(session_id, opportunity_score);
CREATE INDEX IF NOT EXISTS kr_keywords_cluster ON kr_keywords(cluster_id);
CREATE INDEX IF NOT EXISTS kr_clusters_session ON kr_clusters(session_id);
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS prices_checked (
  article_id INTEGER PRIMARY KEY REFERENCES articles(id) ON DELETE CASCADE,
  checked_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS prices_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE, ean TEXT NOT NULL,
  provider TEXT NOT NULL, price REAL NOT NULL, currency TEXT NOT NULL DEFAULT 'EUR',
  fetched_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX IF NOT EXISTS prices_history_article ON prices_history(article_id);
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS lessons (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER REFERENCES sites(id) ON DELETE CASCADE, language TEXT, article_type TEXT,
  rule TEXT NOT NULL, rationale TEXT NOT NULL DEFAULT '', check_type TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT 'quality', status TEXT NOT NULL DEFAULT 'candidate',
  enabled INTEGER NOT NULL DEFAULT 1, confirmations INTEGER NOT NULL DEFAULT 1, embedding BLOB,
  used_n INTEGER NOT NULL DEFAULT 0, score_sum REAL NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS lesson_usage (
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  lesson_id INTEGER NOT NULL REFERENCES lessons(id) ON DELETE CASCADE,
  PRIMARY KEY (article_id, lesson_id));
CREATE TABLE IF NOT EXISTS prompt_suggestions (
  id INTEGER PRIMARY KEY AUTOINCREMENT, site_id INTEGER, current_text TEXT NOT NULL DEFAULT '',
  proposed_text TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS prompt_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT, site_id INTEGER, old_text TEXT NOT NULL DEFAULT '',
  new_text TEXT NOT NULL DEFAULT '', applied_at TEXT NOT NULL DEFAULT (datetime('now')),
  rolled_back INTEGER NOT NULL DEFAULT 0);
)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS article_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site_id INTEGER REFERENCES sites(id) ON DELETE CASCADE, name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', instructions TEXT NOT NULL DEFAULT '',
  word_count INTEGER, match_intents TEXT NOT NULL DEFAULT '[]',
  fields TEXT NOT NULL DEFAULT '[]', is_builtin INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
)sql",
    // The paid answers of a generation pass's images step (prompts, pictures, alt text), kept
    // as each is paid for: a restart in that step uses them instead of paying again. One row an
    // answer, as the pictures run to megabytes; dropped when the pass's article is stored.
    R"sql(
CREATE TABLE IF NOT EXISTS brief_answers (
  brief_id INTEGER NOT NULL REFERENCES briefs(id) ON DELETE CASCADE, asked TEXT NOT NULL,
  answer TEXT NOT NULL, PRIMARY KEY (brief_id, asked));
)sql",
    // The same for an article's pictures made again outside a pass: dropped when they are
    // stored on the article.
    R"sql(
CREATE TABLE IF NOT EXISTS article_answers (
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE, asked TEXT NOT NULL,
  answer TEXT NOT NULL, PRIMARY KEY (article_id, asked));
)sql",
};

const std::array<Migration, 34> migrations = {{
    {"briefs", "template_id", "INTEGER"},
    {"style_documents", "kind", "TEXT NOT NULL DEFAULT 'style'"},
    {"topics", "template_id", "INTEGER"},
    {"sites", "settings", "TEXT NOT NULL DEFAULT '{}'"},
    {"sites", "excluded_days", "TEXT NOT NULL DEFAULT '[]'"},
    {"sites", "total_posts_target", "INTEGER"},
    {"sites", "country", "TEXT NOT NULL DEFAULT 'nl'"},
    {"sites", "wordpress_url", "TEXT NOT NULL DEFAULT ''"},
    {"sites", "serper_api_key", "TEXT NOT NULL DEFAULT ''"},
    {"briefs", "topic_id", "INTEGER"},
    {"briefs", "cluster_id", "INTEGER"},
    {"briefs", "brief_content", "TEXT NOT NULL DEFAULT '{}'"},
    {"briefs", "content_intent", "TEXT NOT NULL DEFAULT 'informational'"},
    {"briefs", "retry_count", "INTEGER NOT NULL DEFAULT 0"},
    {"briefs", "max_retries", "INTEGER NOT NULL DEFAULT 3"},
    {"briefs", "started_at", "TEXT"},
    {"briefs", "approved_at", "TEXT"},
    {"briefs", "published_at", "TEXT"},
    {"articles", "cluster_id", "INTEGER"},
    {"articles", "category_id", "INTEGER"},
    {"articles", "content_intent", "TEXT NOT NULL DEFAULT 'informational'"},
    {"articles", "quality_score", "REAL"},
    {"articles", "featured_image_alt", "TEXT NOT NULL DEFAULT ''"},
    {"articles", "wordpress_url", "TEXT NOT NULL DEFAULT ''"},
    // A price push the site did not accept, sent again by the next price run.
    {"prices_checked", "push_pending", "INTEGER NOT NULL DEFAULT 0"},
    // The affiliate response cache drops its least recently used rows past its bound.
    {"aff_cache", "used_at", "INTEGER NOT NULL DEFAULT 0"},
    // The post a publish made again after the user's own API answered the update of the stored
    // one 404: a 404 to that post's update says the update address is wrong, not the post.
    {"articles", "remade_post_id", "TEXT"},
    // The update address of the user's own API that has answered an update: only its 404 says
    // a post is gone, where a never-tried address may be mistyped.
    {"sites", "update_answered", "TEXT"},
    // A writer's answer that waits for the sanitiser, kept so a restart can store it without
    // asking the model again; cleared when the article is stored.
    {"briefs", "pending_article", "TEXT"},
    // A pass's pipeline cut short by a restart: the steps done and the state they left, kept
    // after each step so the next start goes on after them instead of paying for them again;
    // cleared when the article is stored or its answer is kept in pending_article.
    {"briefs", "pending_run", "TEXT"},
    // A translation's paid model reply, kept before its check and its send wait: the next run
    // of the same question sends it without asking the model again; cleared with the outcome.
    {"translations", "kept_reply", "TEXT"},
    // The model's choice of places for internal links, kept before the article's check waits;
    // cleared when the article is stored.
    {"articles", "kept_links", "TEXT"},
    // When a create went to the user's own API and no answer came: it may have made the post, so
    // no send makes another until the user publishes it as a new post; cleared by an answer.
    {"articles", "create_unanswered", "TEXT"},
    // The same for a translation's create to a target that is the user's own API: a value new
    // for each create, so that a "Publish as new post" pressed for an earlier one sends nothing.
    {"translations", "create_unanswered", "TEXT"},
}};

const std::array<const char*, 15> extra_indexes = {
    // The content queue lists briefs by planned date, newest first, 500 at a time: walking this
    // index avoids sorting every brief of a large store.
    "CREATE INDEX IF NOT EXISTS briefs_queue_order ON briefs(COALESCE(scheduled_at,'9999'), id "
    "DESC)",
    // Deleting a library document removes its chunks through the foreign key; without this
    // index every delete scans all chunks of every document.
    "CREATE INDEX IF NOT EXISTS document_chunks_document ON document_chunks(document_id)",
    // The topic and cluster lists count each row's briefs and articles: without these every
    // row of the list scans all briefs and articles.
    "CREATE INDEX IF NOT EXISTS briefs_topic ON briefs(topic_id, status)",
    "CREATE INDEX IF NOT EXISTS briefs_cluster ON briefs(cluster_id)",
    "CREATE INDEX IF NOT EXISTS articles_cluster ON articles(cluster_id, status)",
    // The price refresh and the product article list find an article's brief by its id or by
    // the brief's article_id: without this every article scans all briefs, under the lock.
    "CREATE INDEX IF NOT EXISTS briefs_article ON briefs(article_id)",
    "CREATE INDEX IF NOT EXISTS aff_cache_used ON aff_cache(used_at)",
    // The analytics reports sum a window of metric rows: these carry every column they read, so
    // no report reads the wide rows (their query lists). The id right after the date keeps the
    // rows in the order of the table's own (site_id, date) and (article_id, date) indexes, so
    // every sum and average adds its values in the same order as before.
    "CREATE INDEX IF NOT EXISTS analytics_metrics_site_report ON analytics_metrics(site_id, date, "
    "id, article_id, page_path, pageviews, sessions, users, bounce_rate, clicks, impressions, "
    "avg_position, conversions)",
    "CREATE INDEX IF NOT EXISTS analytics_metrics_article_report ON analytics_metrics(article_id, "
    "date, id, pageviews, sessions, users, bounce_rate, clicks, impressions, avg_position, "
    "conversions)",
    // The learning dashboard's averages of scored articles, newest first, without reading the
    // article texts; and its weekly trend, grouped in index order (rows of a week by id, as a
    // scan of the table adds them).
    "CREATE INDEX IF NOT EXISTS articles_scored ON articles(id, site_id, quality_score, "
    "created_at) WHERE quality_score IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS articles_score_week ON articles(strftime('%Y-%W', created_at), "
    "id, site_id, quality_score) WHERE quality_score IS NOT NULL",
    // The lesson list in its order with every column it shows: the rows themselves hold a large
    // embedding before those columns.
    "CREATE INDEX IF NOT EXISTS lessons_list ON lessons(enabled, status='active', used_n, id, "
    "site_id, language, rule, rationale, check_type, source, status, confirmations, score_sum, "
    "note, created_at)",
    // The price run's columns of product articles: its due slices and its per-article read
    // find them here instead of behind each article's text (a walk over its overflow pages).
    "CREATE INDEX IF NOT EXISTS articles_price_run ON articles(id, status, publish_at, "
    "wordpress_post_id, brief_id, site_id, article_type) WHERE article_type='product'",
    // The article list, newest first, with every column it shows: read from the table, each
    // row would be walked past its text. The failed checks it counts per article are found
    // without reading the check rows.
    "CREATE INDEX IF NOT EXISTS articles_list ON articles(id, site_id, title, status, publish_at, "
    "published_at, focus_keyword, created_at, quality_score)",
    "CREATE INDEX IF NOT EXISTS quality_checks_failed ON quality_checks(article_id) WHERE "
    "passed=0",
};

void run_extra_indexes(Conn& c) {
  for (const char* sql : extra_indexes) c.exec(sql);
}

void run_batches(Conn& c) {
  for (const char* b : batches) c.exec(b);
}

void run_migrations(Conn& c, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < migrations.size(); ++i)
    ensure_column(c, migrations[i].table, migrations[i].column, migrations[i].declaration);
}

}  // namespace db::schema

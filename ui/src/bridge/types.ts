// What the core's commands answer. Stored rows carry every column of their table (and the
// schema grows), so each row type names the columns the front-end reads and admits the rest.

export type Id = number;
// A store timestamp ("2024-03-05 14:07:00", UTC) or null where the column may be empty.
export type Stamp = string;

type Row = { [column: string]: unknown };

export interface Site extends Row {
  id: Id;
  name: string;
  domain: string;
  language: string;
  // Secrets come masked: "" when unset, else "••••" and the last characters.
  api_key: string;
  is_active: number;
  article_count: number;
  pending_count: number;
  created_at: Stamp;
}

// What `saveSite` takes: a new site has no id; masked secrets are kept as stored.
export type SiteInput = Partial<Site> & { name: string };

export interface Brief extends Row {
  id: Id;
  site_id: Id;
  title: string;
  focus_keyword: string;
  // JSON text of a list of strings.
  secondary_keywords: string;
  article_type: string;
  notes: string;
  status: string;
  error: string | null;
  scheduled_at: Stamp | null;
  article_id: Id | null;
  created_at: Stamp;
  site_name: string;
}

// A row of `listBriefs`: the brief with what the queue shows beside it.
export interface BriefListRow extends Brief {
  cluster_name: string | null;
  quality_score: number | null;
  failed_checks: number;
}

export interface LogLine {
  message: string;
  created_at: Stamp;
}

export interface BriefDetail {
  brief: Brief;
  // Newest first, at most 50.
  logs: LogLine[];
}

export interface ArticleSummary extends Row {
  id: Id;
  site_id: Id;
  title: string;
  status: string;
  publish_at: Stamp | null;
  published_at: Stamp | null;
  focus_keyword: string;
  created_at: Stamp;
  quality_score: number | null;
  failed_checks: number;
  site_name: string;
}

export interface Article extends Row {
  id: Id;
  site_id: Id;
  brief_id: Id | null;
  title: string;
  slug: string;
  content: string;
  excerpt: string;
  meta_title: string;
  meta_description: string;
  focus_keyword: string;
  secondary_keywords: string;
  article_type: string;
  faq_items: string;
  featured_image: string | null;
  status: string;
  publish_at: Stamp | null;
  wordpress_post_id: string | null;
  // The post the last send made again because the site no longer had the one stored.
  remade_post_id?: string | null;
  // When a create sent to the user's own API got no answer: it may have made the post.
  create_unanswered?: string | null;
  published_at: Stamp | null;
  created_at: Stamp;
  updated_at: Stamp;
}

// What `updateArticle` takes: the id and the members that change.
export type ArticleInput = Partial<Article> & { id: Id };

export interface QualityCheck extends Row {
  check_type: string;
  score: number;
  passed: number | boolean;
  // JSON text of the check's findings.
  details: string;
  checked_at: Stamp;
}

export interface QualityRun {
  checks: QualityCheck[];
  passed: boolean;
  score: number;
}

export interface PipelineStats {
  briefs: { status: string; n: number }[];
  // The last seven days that have briefs, oldest first.
  daily: { day: string; total: number; published: number; pending_approval: number }[];
  articles: { status: string; n: number; avg_quality: number | null }[];
  sites: { id: Id; name: string; total: number; published: number; pending_approval: number }[];
}

export type Settings = Record<string, string>;

export interface StyleDocument extends Row {
  id: Id;
  site_id: Id | null;
  name: string;
  chunk_count: number;
  kind: string;
  created_at: Stamp;
  site_name: string | null;
}

export interface PipelineStep {
  id: string;
  type: string;
  label?: string;
  enabled?: boolean;
  config?: Record<string, unknown> | null;
}

export interface Pipeline {
  // Which scope the steps come from (the site's own, the global one or the default).
  source: string;
  steps: PipelineStep[];
}

export interface CatalogField {
  key: string;
  label: string;
  type: string;
  help?: string;
  default?: unknown;
  options?: string[];
}

export interface CatalogEntry {
  type: string;
  label: string;
  group: string;
  llm_calls: number;
  help: string;
  fields: CatalogField[];
}

export interface ModelChoice {
  id: string;
  tag: string;
}

export interface ModelList {
  all: string[];
  chat: string[];
  image: string[];
  recommended: ModelChoice[];
  recommended_image: ModelChoice[];
}

export interface Template extends Row {
  id: Id;
  site_id: Id | null;
  site_name: string | null;
  name: string;
  description: string;
  instructions: string;
  word_count: number | null;
  // JSON texts of a list of intents and of a list of {key, label}.
  match_intents: string;
  fields: string;
  is_builtin: number;
  uses: number;
  created_at: Stamp;
}

// What `saveTemplate` takes: the lists as lists (or text stored unchanged); an id updates.
export interface TemplateInput {
  id?: Id;
  name: string;
  site_id: Id | null;
  description: string;
  instructions: string;
  word_count: number | null;
  match_intents: string[] | string;
  fields: { key: string; label: string }[] | string;
}

export interface Lesson extends Row {
  id: Id;
  site_id: Id | null;
  rule: string;
  rationale: string;
  check_type: string;
  source: string;
  status: string;
  enabled: number;
  confirmations: number;
  used_n: number;
  note: string;
  avg_score?: number;
  effect?: number;
}

export interface PromptSuggestion extends Row {
  id: Id;
  status: string;
  reason: string;
  current_text: string;
  proposed_text: string;
}

export interface PromptVersion extends Row {
  id: Id;
  applied_at: Stamp;
  rolled_back: number;
}

export interface LearningOverview {
  auto_learn: boolean;
  baseline: number | null;
  last30: number | null;
  prev30: number | null;
  before_prompt_change: number | null;
  after_prompt_change: number | null;
  lessons: Lesson[];
  // Newest week first.
  trend: { week: string; avg: number | null; n: number }[];
  suggestions: PromptSuggestion[];
  history: PromptVersion[];
}

export interface Category extends Row {
  id: Id;
  site_id: Id;
  name: string;
  slug: string;
  description: string;
  site_name: string;
  topic_count: number;
}

export interface CategoryImportRow {
  site_name: string;
  name: string;
  description: string;
}

export interface TopicRow extends Row {
  id: Id;
  site_id: Id;
  name: string;
  status: string;
  error: string | null;
  strategic_intent: string;
  category_id: Id | null;
  category_name: string | null;
  site_name: string;
  brief_count: number;
  published_count: number;
}

// A topic as the window edits it; the lists may arrive as JSON text.
export interface Topic extends Row {
  id?: Id;
  site_id: Id | null;
  template_id: Id | null;
  name: string;
  description: string;
  writing_instructions: string;
  keywords: unknown;
  cluster_ideas: unknown;
  content_suggestions: unknown;
  strategic_intent: string;
  category_id: Id | null;
  status: string;
  error?: string | null;
  cluster_min: number | null;
  cluster_max: number | null;
}

export interface TopicAutofill {
  description?: string;
  keywords?: string[];
  cluster_ideas?: string[];
  cluster_size?: { min?: number | null; max?: number | null } | null;
}

export interface ClusterRow extends Row {
  id: Id;
  name: string;
  site_id: Id;
  site_name: string;
  brief_count: number;
  published_count: number;
}

export interface ClusterBrief {
  id: Id;
  title: string;
  focus_keyword: string;
  article_type: string;
  content_intent: string;
  status: string;
  scheduled_at: Stamp | null;
  article_id: Id | null;
}

export interface ClusterDetail {
  cluster: ClusterRow;
  briefs: ClusterBrief[];
}

export interface AgendaRow {
  id: Id;
  title: string;
  status: string;
  scheduled_at: Stamp | null;
  created_at: Stamp;
  published_at: Stamp | null;
  article_type: string;
  content_intent: string;
  site_name: string;
  cluster_name: string | null;
  is_estimate: number | boolean;
}

// The pipeline progress of one brief: `live` while it is being written or rewritten (absent
// before its pipeline logged a line); each step "waiting", "running", "done" or "failed".
export interface ProgressStep {
  label: string;
  status: string;
  note: string;
}

export interface BriefProgressResult {
  status: string;
  live?: boolean;
  steps: ProgressStep[];
}

// Which template applies to a brief and where the choice comes from ("brief", "topic", or a
// match by search intent).
export interface TemplateAssignment {
  source: string;
  template: Template;
}

export interface Translation extends Row {
  language: string;
  status: string;
  error: string | null;
  url: string | null;
  // The site made the post at `url` but named no id: it is not sent again unless the user says
  // it is gone.
  unnamed_post: number;
  // The mark of a create to the user's own API that got no answer: nothing is sent until the
  // user says it made no post.
  create_unanswered: string | null;
}

// Keyword research: sessions, their keywords and clusters.
export interface ResearchSessionRow extends Row {
  id: Id;
  seeds: string[] | null;
  site_name: string | null;
  language: string;
  country: string;
  keyword_count: number;
  cluster_count: number;
  created_at: Stamp;
  status: string;
  error: string | null;
}

export interface ResearchCapabilities {
  serper: boolean;
  llm: boolean;
}

export interface ResearchCluster {
  id: Id;
  name: string;
  description: string | null;
  cluster_type: string;
  avg_opportunity_score: number | null;
  keywords_count: number;
  suggested_pillar_keyword: string | null;
  topic_id: Id | null;
  topic_name: string | null;
}

export interface ResearchKeyword {
  id: Id;
  keyword: string;
  source: string;
  depth: number;
  paa_count: number;
  ad_count: number;
  intent_type: string | null;
  serp_weakness_score: number | null;
  volume_proxy_score: number | null;
  cpc_proxy_score: number | null;
  opportunity_score: number | null;
  cluster_name: string | null;
}

export interface ResearchSessionView {
  session: {
    seeds: string[] | null;
    site_name: string | null;
    language: string;
    country: string;
    status: string;
    error: string | null;
    keywords_discovered: number | null;
  };
  in_progress: boolean;
  stats: { total_keywords: number; avg_score: number; clusters_count: number };
  score_distribution: { excellent: number; good: number; average: number; low: number };
  clusters: ResearchCluster[];
  categories: { id: Id; name: string }[];
  keywords: ResearchKeyword[];
  total: number;
  page_size: number;
}

export interface ResearchSessionQuery {
  id: Id;
  search: string | null;
  intentType: string | null;
  clusterId: Id | null;
  minScore: number | null;
  sortBy: string;
  sortDir: 'asc' | 'desc';
  page: number;
}

export interface ResearchStart {
  siteId: Id;
  seeds: string[];
  language: string;
  country: string;
  maxDepth: number;
  maxKeywords: number;
  maxSerpAnalysis: number;
}

export interface ResearchPromotion {
  sessionId: Id;
  clusterId: Id;
  categoryId: Id | null;
  clusterMin: number | null;
  clusterMax: number | null;
}

// Analytics: connection status and the report commands.
export interface RoiConfig {
  conversion_value: number;
  cost_per_article: number;
  cost_per_pillar: number;
  currency: string;
}

export interface AnalyticsStatus {
  connected: boolean;
  service_account_email: string | null;
  property_id: string | null;
  search_console_url: string | null;
  connected_at: string | null;
  last_synced_at: string | null;
  sync_status: string | null;
  last_sync: { ga4_rows: number; sc_rows: number; sc_status: string; matched: number } | null;
  last_error: string | null;
  has_data: boolean;
  metric_rows: number;
  roi_config: RoiConfig;
}

export interface AnalyticsTestResult {
  ga4: { ok: boolean; error?: string | null };
  search_console: { ok: boolean; url?: string | null; error?: string | null };
  properties: { url: string | null; permission: string | null }[];
  properties_error: string | null;
}

export interface AnalyticsTotals {
  total_pageviews: number;
  total_sessions: number;
  total_users: number;
  avg_bounce_rate: number | null;
  total_clicks: number;
  total_impressions: number;
  avg_position: number | null;
  total_conversions: number;
}

export interface AnalyticsTrendDay {
  date: string;
  pageviews: number;
  sessions: number;
  users: number;
  clicks: number;
  impressions: number;
}

export interface AnalyticsPageRow {
  total_pageviews: number;
  total_sessions: number;
  total_clicks: number;
  total_impressions: number;
  avg_position: number | null;
}

export interface AnalyticsArticleRow extends AnalyticsPageRow {
  article_id: Id;
  title: string;
  quality_score: number | null;
}

export interface AnalyticsOverview {
  days: number;
  summary: AnalyticsTotals;
  prev_summary: AnalyticsTotals;
  daily_trend: AnalyticsTrendDay[];
  top_articles: AnalyticsArticleRow[];
  top_pages: (AnalyticsPageRow & { page_path: string })[];
  underperforming: AnalyticsArticleRow[];
  position_changes: {
    article_id: Id;
    title: string;
    current_position: number | null;
    previous_position: number | null;
    change: number | null;
  }[];
}

export interface AnalyticsDailyRow {
  id: Id;
  date: string;
  pageviews: number;
  sessions: number;
  users: number;
  clicks: number;
  impressions: number;
  avg_position: number | null;
  conversions: number;
}

export interface AnalyticsArticle {
  article: {
    title: string;
    article_type: string | null;
    content_intent: string | null;
    cluster_name: string | null;
  };
  days: number;
  summary: AnalyticsTotals;
  daily: AnalyticsDailyRow[];
  queries: { query: string; clicks: number; impressions: number; position: number; ctr: number }[];
}

export interface ClusterRoiRow {
  cluster_id: Id;
  name: string;
  article_count: number;
  pageviews: number;
  clicks: number;
  conversions: number;
  cost: number;
  revenue: number;
  currency: string;
  has_data: boolean;
  roi_percentage: number | null;
}

export interface AnalyticsClusterRoi {
  days: number;
  currency: string;
  clusters: ClusterRoiRow[];
}

export interface AnalyticsClusterDetail {
  cluster: { name: string } | null;
  days: number;
  roi: {
    cost: number;
    revenue: number;
    currency: string;
    roi_percentage: number | null;
    conversions: number;
  } | null;
  intents: {
    intent: string;
    post_count: number;
    pageviews: number;
    clicks: number;
    conversions: number;
    revenue: number;
    currency: string;
  }[];
  posts: {
    article_id: Id;
    title: string;
    article_type: string | null;
    content_intent: string | null;
    total_pageviews: number;
    total_clicks: number;
    total_conversions: number;
    avg_position: number | null;
  }[];
}

// Site onboarding answers.
export interface DomainCheck {
  reachable: boolean;
  redirected: boolean;
  final_host: string | null;
  alternative: string | null;
  [field: string]: unknown;
}

export interface PlatformDetection {
  // "wordpress", "laravel", "shopify", "unsupported:{name}" or anything else.
  platform: string;
  evidence: string[];
  plugin_installed: boolean;
  suggested_url: string;
}

export interface SetupProposal {
  summary: string;
  tone_of_voice: {
    formality: string;
    audience_type: string;
    tone_descriptors: string[];
    [key: string]: unknown;
  };
  extra_instructions: string;
  search_intents: string[];
  cluster_size: { min_articles: number; max_articles: number };
  min_posts_per_day: number;
  max_posts_per_day: number;
  total_posts_target: number;
  review_mode: string;
  categories: { name: string; description: string }[];
}

// Affiliate networks and product pages.

export interface AffiliateField {
  key: string;
  label: string;
  type: 'text' | 'password' | 'select';
  // For a select: value → label.
  options?: Record<string, string>;
}

export interface AffiliateNetwork {
  id: string;
  label: string;
  signup_url: string;
  fields: AffiliateField[];
  required: string[];
}

// Secret fields come masked; saving the mask unchanged keeps the stored value.
export type AffiliateCredentials = Record<string, string>;

export interface AffiliateSiteState {
  providers: string[];
  masterfeed_provider: string | null;
  language: string | null;
  credentials: Record<string, AffiliateCredentials>;
}

export interface AffiliateCategory {
  id: string;
  name: string;
  has_children?: boolean;
  product_count?: number | null;
}

export interface AffiliateProduct {
  // Null when the network gives none.
  ean: string | null;
  title: string;
  description?: string | null;
  price: number | null;
  currency: string | null;
  image_url: string | null;
  rating: number | null;
  rating_count: number | null;
  brand: string | null;
  category: string | null;
  url: string;
  provider?: string;
}

export interface AffiliateSearchResult {
  products: AffiliateProduct[];
  total: number;
  refinements?: unknown;
}

export interface AffiliateValidation {
  valid: boolean;
  message: string | null;
}

export interface AffiliateLink {
  title?: string;
  url: string;
  price: number | null;
  currency: string | null;
}

export interface AffiliateBriefInput {
  title: string;
  focus_keyword: string;
  secondary_keywords: string[];
  products: AffiliateProduct[];
  blog_category_id: number | null;
  writing_instructions: string | null;
  affiliate_links: Record<string, Record<string, AffiliateLink>>;
}

export interface AffiliateCreated {
  created: number;
  ids: Id[];
}

export interface ProductBriefRow {
  id: Id;
  title: string;
  focus_keyword: string;
  status: string;
  error: string | null;
  scheduled_at: Stamp | null;
  site_name: string;
}

export interface ProductArticleRow {
  id: Id;
  title: string;
  status: string;
  site_id: Id;
  site_name: string;
  wordpress_post_id: number | null;
  wordpress_url: string | null;
  last_checked: Stamp | null;
  history_count: number;
  tracked_links: number;
}

export interface PriceHistoryRow {
  id: Id;
  ean: string;
  provider: string;
  price: number;
  currency: string;
  fetched_at: Stamp;
}

export interface PriceRun {
  updated: number;
  failed: number;
  skipped: number;
}

// A language articles can be written in.
export interface ContentLanguage {
  code: string;
  name: string;
}

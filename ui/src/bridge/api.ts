import { bridge } from './bridge';
import type {
  AnalyticsArticle,
  AnalyticsClusterDetail,
  AnalyticsClusterRoi,
  AnalyticsOverview,
  AnalyticsStatus,
  AnalyticsTestResult,
  PriceHistoryRow,
  PriceRun,
  ProductArticleRow,
  ProductBriefRow,
  AffiliateBriefInput,
  AffiliateCategory,
  AffiliateCreated,
  AffiliateCredentials,
  AffiliateLink,
  AffiliateNetwork,
  AffiliateSiteState,
  AffiliateSearchResult,
  AffiliateValidation,
  Article,
  ArticleInput,
  ArticleSummary,
  BriefDetail,
  BriefProgressResult,
  TemplateAssignment,
  Translation,
  AgendaRow,
  BriefListRow,
  Category,
  CategoryImportRow,
  DomainCheck,
  PlatformDetection,
  SetupProposal,
  ClusterDetail,
  ClusterRow,
  CatalogEntry,
  Id,
  LearningOverview,
  ModelList,
  Pipeline,
  PipelineStats,
  PipelineStep,
  QualityCheck,
  QualityRun,
  ResearchCapabilities,
  ResearchPromotion,
  ResearchSessionQuery,
  ResearchSessionRow,
  ResearchSessionView,
  ResearchStart,
  Settings,
  Site,
  SiteInput,
  StyleDocument,
  Template,
  TemplateInput,
  Topic,
  TopicAutofill,
  TopicRow,
  ContentLanguage,
} from './types';

type Args = Record<string, unknown>;

// Arguments travel as JSON through either door: a value left undefined is not sent,
// so the methods below turn "not given" into null wherever the core expects one.
export function call<R = unknown>(name: string, args: Args = {}): Promise<R> {
  const plain = JSON.parse(JSON.stringify(args ?? {})) as Args;
  return bridge().invoke(name, plain) as Promise<R>;
}

const orNull = <T>(v: T | undefined): T | null => (v === undefined ? null : v);

// A pipeline belongs to one article kind and to one site, or to every site (null).
interface PipelineScope {
  kind: string;
  siteId: Id | null;
}

// One method per command the screens use by name. Each takes its arguments by name and
// sends exactly the keys the core reads, in a fixed order; anything else goes through `call`.
export const api = {
  call,

  getPipeline: ({ kind, siteId }: PipelineScope) =>
    call<Pipeline>('get_pipeline', { kind, siteId }),
  // Answers the notes of the clean-up the core applied to the steps.
  savePipeline: ({ kind, siteId, steps }: PipelineScope & { steps: PipelineStep[] }) =>
    call<string[]>('save_pipeline', { kind, siteId, steps }),
  resetPipeline: ({ kind, siteId }: PipelineScope) =>
    call<null>('reset_pipeline', { kind, siteId }),
  pipelineCatalog: () => call<CatalogEntry[]>('pipeline_catalog'),
  pipelineDefaultPrompt: ({ step, lang }: { step: string; lang: string }) =>
    call<string>('pipeline_default_prompt', { step, lang }),

  getBrief: ({ id }: { id: Id }) => call<BriefDetail>('get_brief', { id }),
  updateBrief: ({
    id,
    title,
    focusKeyword,
    secondaryKeywords,
    instructions,
  }: {
    id: Id;
    title: string;
    focusKeyword: string;
    secondaryKeywords: string[];
    instructions: string;
  }) => call<null>('update_brief', { id, title, focusKeyword, secondaryKeywords, instructions }),
  approveBrief: ({ id, publishNow }: { id: Id; publishNow: boolean }) =>
    call<null>('approve_brief', { id, publishNow }),
  // Answers how many briefs went back to the queue.
  resendBriefs: ({ ids }: { ids: Id[] }) => call<number>('resend_briefs', { ids }),
  pipelineStats: ({ siteId }: { siteId?: Id | null } = {}) =>
    call<PipelineStats>('pipeline_stats', { siteId: orNull(siteId) }),
  checkQuality: ({ id }: { id: Id }) => call<QualityRun>('check_quality', { id }),
  getQuality: ({ id }: { id: Id }) => call<QualityCheck[]>('get_quality', { id }),

  getSettings: () => call<Settings>('get_settings'),
  // A null key uses the stored one; the mask of a stored key stands for that key.
  listModels: ({ provider, apiKey }: { provider: string; apiKey: string | null }) =>
    call<ModelList>('list_models', { provider, apiKey }),
  saveSettings: ({ values }: { values: Settings }) => call<null>('save_settings', { values }),

  listSites: () => call<Site[]>('list_sites'),
  // Answers the site's id, new or kept.
  saveSite: ({ site }: { site: SiteInput }) => call<Id>('save_site', { site }),
  deleteSite: ({ id }: { id: Id }) => call<null>('delete_site', { id }),

  listBriefs: ({
    status,
    siteId,
    search,
  }: { status?: string | null; siteId?: Id | null; search?: string | null } = {}) =>
    call<BriefListRow[]>('list_briefs', {
      status: orNull(status),
      siteId: orNull(siteId),
      search: orNull(search),
    }),
  // Answers how many briefs were added.
  addBriefs: ({
    siteId,
    lines,
    articleType,
    contentIntent,
    schedule,
    templateId,
  }: {
    siteId: Id;
    lines: string;
    articleType: string;
    contentIntent: string;
    schedule: boolean;
    templateId?: Id | null;
  }) =>
    call<number>('add_briefs', {
      siteId,
      lines,
      articleType,
      contentIntent,
      schedule,
      templateId: orNull(templateId),
    }),
  deleteBrief: ({ id }: { id: Id }) => call<null>('delete_brief', { id }),
  generateBrief: ({ id }: { id: Id }) => call<null>('generate_brief', { id }),

  listStyleDocuments: () => call<StyleDocument[]>('list_style_documents'),
  // Answers how many passages were stored.
  addStyleDocument: ({ siteId, name, text }: { siteId: Id | null; name: string; text: string }) =>
    call<number>('add_style_document', { siteId, name, text }),
  deleteStyleDocument: ({ id }: { id: Id }) => call<null>('delete_style_document', { id }),

  listTemplates: ({ siteId }: { siteId: Id | null }) =>
    call<Template[]>('list_templates', { siteId }),
  saveTemplate: ({ template }: { template: TemplateInput }) =>
    call<null>('save_template', { template }),
  deleteTemplate: ({ id }: { id: Id }) => call<null>('delete_template', { id }),

  learningOverview: ({ siteId }: { siteId: Id | null }) =>
    call<LearningOverview>('learning_overview', { siteId }),
  learningSetAuto: ({ enabled }: { enabled: boolean }) =>
    call<null>('learning_set_auto', { enabled }),
  learningSuggestPrompt: ({ siteId }: { siteId: Id | null }) =>
    call<unknown>('learning_suggest_prompt', { siteId }),
  learningApplySuggestion: ({ id }: { id: Id }) => call<null>('learning_apply_suggestion', { id }),
  learningDismissSuggestion: ({ id }: { id: Id }) =>
    call<null>('learning_dismiss_suggestion', { id }),
  learningRollback: ({ id }: { id: Id }) => call<null>('learning_rollback', { id }),
  learningAdd: ({ siteId, rule }: { siteId: Id | null; rule: string }) =>
    call<unknown>('learning_add', { siteId, rule }),
  learningPromote: ({ id }: { id: Id }) => call<null>('learning_promote', { id }),
  learningSetEnabled: ({ id, enabled }: { id: Id; enabled: boolean }) =>
    call<null>('learning_set_enabled', { id, enabled }),
  learningDelete: ({ id }: { id: Id }) => call<null>('learning_delete', { id }),

  listArticles: () => call<ArticleSummary[]>('list_articles'),
  getArticle: ({ id }: { id: Id }) => call<Article>('get_article', { id }),
  updateArticle: ({ article }: { article: ArticleInput }) =>
    call<null>('update_article', { article }),
  deleteArticle: ({ id }: { id: Id }) => call<null>('delete_article', { id }),
  publishArticle: ({ id, asDraft }: { id: Id; asDraft?: boolean }) =>
    call<null>('publish_article', { id, asDraft: orNull(asDraft) }),
  publishAsNewPost: ({ id }: { id: Id }) => call<null>('publish_as_new_post', { id }),

  listCategories: ({ siteId }: { siteId: Id | null }) =>
    call<Category[]>('list_categories', { siteId }),
  saveCategory: ({
    category,
  }: {
    category: { id?: Id; site_id: Id | null; name: string; description: string };
  }) => call<Id>('save_category', { category }),
  deleteCategory: ({ id }: { id: Id }) => call<null>('delete_category', { id }),
  // Answers "{n} imported, {m} skipped".
  importCategories: ({ rows }: { rows: CategoryImportRow[] }) =>
    call<string>('import_categories', { rows }),

  listTopics: ({ siteId }: { siteId: Id | null }) => call<TopicRow[]>('list_topics', { siteId }),
  getTopic: ({ id }: { id: Id }) => call<Topic>('get_topic', { id }),
  // Answers the topic's id, new or kept.
  saveTopic: ({ topic }: { topic: Topic }) => call<Id>('save_topic', { topic }),
  deleteTopic: ({ id }: { id: Id }) => call<null>('delete_topic', { id }),
  autofillTopic: ({ siteId, name }: { siteId: Id; name: string }) =>
    call<TopicAutofill>('autofill_topic', { siteId, name }),
  topicGenerateCluster: ({ id, fromSuggestions }: { id: Id; fromSuggestions: boolean }) =>
    call<null>('topic_generate_cluster', { id, fromSuggestions }),
  topicGenerateSuggestions: ({ id }: { id: Id }) =>
    call<null>('topic_generate_suggestions', { id }),
  topicSaveSuggestions: ({ id, suggestions }: { id: Id; suggestions: unknown[] }) =>
    call<null>('topic_save_suggestions', { id, suggestions }),
  topicExpand: ({ id, count }: { id: Id; count: number }) =>
    call<null>('topic_expand', { id, count }),
  // Answers how many briefs it works through in the background.
  optimizeKeywords: ({
    siteId,
    topicId,
    secondaryOnly,
  }: {
    siteId: Id | null;
    topicId: Id | null;
    secondaryOnly: boolean;
  }) => call<number>('optimize_keywords', { siteId, topicId, secondaryOnly }),

  siteIdeasGenerate: ({ siteId }: { siteId: Id }) => call<null>('site_ideas_generate', { siteId }),
  siteIdeasSave: ({ siteId, suggestions }: { siteId: Id; suggestions: unknown[] }) =>
    call<null>('site_ideas_save', { siteId, suggestions }),
  siteIdeasDiscard: ({ siteId }: { siteId: Id }) => call<null>('site_ideas_discard', { siteId }),
  siteIdeaCommit: ({ siteId, suggestionId }: { siteId: Id; suggestionId: string }) =>
    call<unknown>('site_idea_commit', { siteId, suggestionId }),

  listClusters: ({ siteId }: { siteId: Id | null }) =>
    call<ClusterRow[]>('list_clusters', { siteId }),
  getCluster: ({ id }: { id: Id }) => call<ClusterDetail>('get_cluster', { id }),
  listAgenda: ({ siteId, clusterId }: { siteId: Id | null; clusterId: Id | null }) =>
    call<AgendaRow[]>('list_agenda', { siteId, clusterId }),
  // Answers how many briefs changed.
  assignTemplate: ({
    scope,
    ids,
    templateId,
  }: {
    scope: 'topic' | 'cluster' | 'brief';
    ids: Id[];
    templateId: Id | null;
  }) => call<number>('assign_template', { scope, ids, templateId }),

  // The content queue, its brief window and the articles editor.
  briefProgress: ({ id }: { id: Id }) => call<BriefProgressResult>('brief_progress', { id }),
  templateForBrief: ({ briefId }: { briefId: Id }) =>
    call<TemplateAssignment | null>('template_for_brief', { briefId }),
  setTemplateData: ({ briefId, data }: { briefId: Id; data: Record<string, string> }) =>
    call<null>('set_template_data', { briefId, data }),
  rejectBrief: ({
    id,
    action,
    feedback,
  }: {
    id: Id;
    action: 'rewrite' | 'discard';
    feedback: string;
  }) => call<null>('reject_brief', { id, action, feedback }),
  // Answers how many new rules were learned.
  learningLearnNow: ({ articleId }: { articleId: Id }) =>
    call<number>('learning_learn_now', { articleId }),
  // Answers image addresses.
  searchStockImages: ({ query }: { query: string }) =>
    call<string[]>('search_stock_images', { query }),
  setFeaturedImage: ({ articleId, url }: { articleId: Id; url: string }) =>
    call<null>('set_featured_image', { articleId, url }),
  generateFeaturedAlt: ({ articleId }: { articleId: Id }) =>
    call<string>('generate_featured_alt', { articleId }),
  // Answers what was done, as text.
  regenerateImages: ({ articleId }: { articleId: Id }) =>
    call<string>('regenerate_images', { articleId }),
  // Null languages: every language version of the site. goneUrl: the address of a post a site
  // named only by it, which the user says is gone: that version is sent as a new post.
  // createUnanswered: the mark of a create that got no answer, which the user says made no post.
  translateArticle: ({
    articleId,
    languages,
    goneUrl,
    createUnanswered,
  }: {
    articleId: Id;
    languages?: string[] | null;
    goneUrl?: string | null;
    createUnanswered?: string | null;
  }) =>
    call<null>('translate_article', {
      articleId,
      languages: orNull(languages),
      goneUrl: orNull(goneUrl),
      createUnanswered: orNull(createUnanswered),
    }),
  listTranslations: ({ articleId }: { articleId: Id }) =>
    call<Translation[]>('list_translations', { articleId }),
  // Answers the path of the written file.
  integrationDownload: ({ kind }: { kind: string }) =>
    call<string>('integration_download', { kind }),
  contentLanguages: () => call<ContentLanguage[]>('content_languages'),

  krListSessions: ({ siteId, search }: { siteId: Id | null; search: string | null }) =>
    call<ResearchSessionRow[]>('kr_list_sessions', { siteId, search }),
  krCapabilities: ({ siteId }: { siteId: Id | null }) =>
    call<ResearchCapabilities>('kr_capabilities', { siteId }),
  // Answers the new session's id; the run goes on in the background.
  krCreateSession: (a: ResearchStart) =>
    call<Id | null>('kr_create_session', {
      siteId: a.siteId,
      seeds: a.seeds,
      language: a.language,
      country: a.country,
      maxDepth: a.maxDepth,
      maxKeywords: a.maxKeywords,
      maxSerpAnalysis: a.maxSerpAnalysis,
    }),
  krGetSession: (q: ResearchSessionQuery) =>
    call<ResearchSessionView>('kr_get_session', {
      id: q.id,
      search: q.search,
      intentType: q.intentType,
      clusterId: q.clusterId,
      minScore: q.minScore,
      sortBy: q.sortBy,
      sortDir: q.sortDir,
      page: q.page,
    }),
  // Answers the new topic's id; its cluster job runs in the background.
  krPromoteCluster: (a: ResearchPromotion) =>
    call<Id>('kr_promote_cluster', {
      sessionId: a.sessionId,
      clusterId: a.clusterId,
      categoryId: a.categoryId,
      clusterMin: a.clusterMin,
      clusterMax: a.clusterMax,
    }),
  krDeleteSession: ({ id }: { id: Id }) => call<null>('kr_delete_session', { id }),
  // Analytics: the connection of a site, its sync and the report views.
  analyticsStatus: ({ siteId }: { siteId: Id }) =>
    call<AnalyticsStatus>('analytics_status', { siteId }),
  analyticsTest: ({ siteId }: { siteId: Id }) =>
    call<AnalyticsTestResult>('analytics_test', { siteId }),
  // Starts the sync in the background and answers at once.
  analyticsSync: ({ siteId }: { siteId: Id }) => call<unknown>('analytics_sync', { siteId }),
  analyticsDisconnect: ({ siteId }: { siteId: Id }) =>
    call<unknown>('analytics_disconnect', { siteId }),
  // The key travels only this way; the status never gives it back.
  analyticsConnect: ({
    siteId,
    credentials,
    propertyId,
    searchConsoleUrl,
  }: {
    siteId: Id;
    credentials: string;
    propertyId: string;
    searchConsoleUrl: string | null;
  }) => call<unknown>('analytics_connect', { siteId, credentials, propertyId, searchConsoleUrl }),
  analyticsSetRoiConfig: ({
    siteId,
    conversionValue,
    costPerArticle,
    costPerPillar,
    currency,
  }: {
    siteId: Id;
    conversionValue: number;
    costPerArticle: number;
    costPerPillar: number;
    currency: string;
  }) =>
    call<unknown>('analytics_set_roi_config', {
      siteId,
      conversionValue,
      costPerArticle,
      costPerPillar,
      currency,
    }),
  analyticsOverview: ({ siteId, days }: { siteId: Id; days: number }) =>
    call<AnalyticsOverview>('analytics_overview', { siteId, days }),
  analyticsClusterRoi: ({ siteId, days }: { siteId: Id; days: number }) =>
    call<AnalyticsClusterRoi>('analytics_cluster_roi', { siteId, days }),
  analyticsClusterDetail: ({ clusterId, days }: { clusterId: Id; days: number }) =>
    call<AnalyticsClusterDetail>('analytics_cluster_detail', { clusterId, days }),
  analyticsArticle: ({ articleId, days }: { articleId: Id; days: number }) =>
    call<AnalyticsArticle>('analytics_article', { articleId, days }),
  // Site onboarding: none of these writes anything; the site editor stores what is accepted.
  checkDomain: ({ domain }: { domain: string }) => call<DomainCheck>('check_domain', { domain }),
  detectPlatform: ({ domain }: { domain: string }) =>
    call<PlatformDetection>('detect_platform', { domain }),
  // Answers the custom API's reply, or "" for the other platforms. With a site id, a key
  // that still holds the mask stands for that site's stored key.
  testConnectionValues: ({
    platform,
    webhookUrl,
    apiKey,
    custom,
    siteId,
  }: {
    platform: string;
    webhookUrl: string;
    apiKey: string;
    custom: Record<string, unknown> | null;
    siteId?: Id | null;
  }) =>
    call<string>('test_connection_values', {
      platform,
      webhookUrl,
      apiKey,
      custom,
      siteId: orNull(siteId),
    }),
  siteScanWebsite: ({ domain }: { domain: string }) =>
    call<string>('site_scan_website', { domain }),
  siteSetupPrefill: ({
    name,
    domain,
    language,
    scan,
  }: {
    name: string;
    domain: string;
    language: string;
    scan: string;
  }) => call<string[]>('site_setup_prefill', { name, domain, language, scan }),
  siteSetupGenerate: ({
    name,
    domain,
    language,
    answers,
  }: {
    name: string;
    domain: string;
    language: string;
    answers: string[];
  }) => call<SetupProposal>('site_setup_generate', { name, domain, language, answers }),
  connectHelp: ({
    platform,
    webhookUrl,
    error,
    domain,
    language,
  }: {
    platform: string;
    webhookUrl: string;
    error: string;
    domain: string;
    language: string;
  }) => call<string>('connect_help', { platform, webhookUrl, error, domain, language }),
  // Affiliate networks.
  affiliateValidate: ({ siteId, provider }: { siteId: Id; provider: string }) =>
    call<AffiliateValidation>('affiliate_validate', { siteId, provider }),
  affiliateCategories: ({ siteId, provider }: { siteId: Id; provider: string }) =>
    call<AffiliateCategory[]>('affiliate_categories', { siteId, provider }),
  affiliateSearch: ({
    siteId,
    provider,
    query,
    categoryId,
    page,
    pageSize,
  }: {
    siteId: Id;
    provider: string;
    query: string;
    categoryId: string | null;
    page: number;
    pageSize: number;
  }) =>
    call<AffiliateSearchResult>('affiliate_search', {
      siteId,
      provider,
      query,
      categoryId,
      page,
      pageSize,
    }),
  affiliateProviders: () => call<AffiliateNetwork[]>('affiliate_providers'),
  affiliateSiteState: ({ siteId }: { siteId: Id }) =>
    call<AffiliateSiteState>('affiliate_site_state', { siteId }),
  // An empty object removes the network's credentials.
  affiliateSaveCredentials: ({
    siteId,
    provider,
    creds,
  }: {
    siteId: Id;
    provider: string;
    creds: AffiliateCredentials;
  }) => call<null>('affiliate_save_credentials', { siteId, provider, creds }),
  affiliateSetMasterfeed: ({ siteId, provider }: { siteId: Id; provider: string | null }) =>
    call<null>('affiliate_set_masterfeed', { siteId, provider }),
  // Network id → the link that network has for the EAN.
  affiliateFindLinks: ({
    siteId,
    ean,
    excludeProvider,
  }: {
    siteId: Id;
    ean: string;
    excludeProvider: string;
  }) =>
    call<Record<string, AffiliateLink>>('affiliate_find_links', { siteId, ean, excludeProvider }),
  affiliateCreateBriefs: ({
    siteId,
    provider,
    briefs,
  }: {
    siteId: Id;
    provider: string;
    briefs: AffiliateBriefInput[];
  }) => call<AffiliateCreated>('affiliate_create_briefs', { siteId, provider, briefs }),

  // Product pages and their prices.
  // Answers the new brief's id.
  productPageCreate: ({
    siteId,
    title,
    focusKeyword,
    secondaryKeywords,
    productNames,
    categoryId,
  }: {
    siteId: Id;
    title: string;
    focusKeyword: string;
    secondaryKeywords: string[];
    productNames: string[];
    categoryId: Id | null;
  }) =>
    call<Id>('product_page_create', {
      siteId,
      title,
      focusKeyword,
      secondaryKeywords,
      productNames,
      categoryId,
    }),
  productBriefsList: ({ siteId }: { siteId: Id | null }) =>
    call<ProductBriefRow[]>('product_briefs_list', { siteId }),
  productArticlesList: ({ siteId }: { siteId: Id | null }) =>
    call<ProductArticleRow[]>('product_articles_list', { siteId }),
  productPriceHistory: ({ articleId }: { articleId: Id }) =>
    call<PriceHistoryRow[]>('product_price_history', { articleId }),
  productPricesRunNow: ({ force }: { force: boolean }) =>
    call<PriceRun>('product_prices_run_now', { force }),
};

export type Api = typeof api;

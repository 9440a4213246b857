import { bridge } from './bridge';

type Result = Promise<any>;
type Id = number;
type Args = Record<string, unknown>;

// Arguments travel as JSON through either door: a value left undefined is not sent,
// so the methods below turn "not given" into null wherever the core expects one.
export function call(name: string, args: Args = {}): Result {
  const plain = JSON.parse(JSON.stringify(args ?? {})) as Args;
  return bridge().invoke(name, plain) as Result;
}

const orNull = <T>(v: T | undefined): T | null => (v === undefined ? null : v);

// One method per command the screens use by name; the parameters are the argument values
// in the order of their keys. Anything else goes through `call`.
export const api = {
  call,

  getPipeline: (kind: string, siteId: Id | null) => call('get_pipeline', { kind, siteId }),
  savePipeline: (kind: string, siteId: Id | null, steps: unknown[]) =>
    call('save_pipeline', { kind, siteId, steps }),
  resetPipeline: (kind: string, siteId: Id | null) => call('reset_pipeline', { kind, siteId }),
  pipelineCatalog: () => call('pipeline_catalog'),
  pipelineDefaultPrompt: (step: string, lang: string) =>
    call('pipeline_default_prompt', { step, lang }),

  listCategories: (siteId?: Id | null) => call('list_categories', { siteId: orNull(siteId) }),
  saveCategory: (category: Args) => call('save_category', { category }),
  deleteCategory: (id: Id) => call('delete_category', { id }),
  importCategories: (rows: Args[]) => call('import_categories', { rows }),

  listTopics: (siteId?: Id | null) => call('list_topics', { siteId: orNull(siteId) }),
  getTopic: (id: Id) => call('get_topic', { id }),
  saveTopic: (topic: Args) => call('save_topic', { topic }),
  deleteTopic: (id: Id) => call('delete_topic', { id }),
  autofillTopic: (siteId: Id, name: string) => call('autofill_topic', { siteId, name }),
  topicSuggest: (id: Id) => call('topic_generate_suggestions', { id }),
  topicSaveSuggestions: (id: Id, suggestions: unknown) =>
    call('topic_save_suggestions', { id, suggestions }),
  topicGenerate: (id: Id, fromSuggestions: boolean) =>
    call('topic_generate_cluster', { id, fromSuggestions }),
  topicExpand: (id: Id, count: number) => call('topic_expand', { id, count }),

  siteIdeasGenerate: (siteId: Id) => call('site_ideas_generate', { siteId }),
  siteIdeasSave: (siteId: Id, suggestions: unknown) =>
    call('site_ideas_save', { siteId, suggestions }),
  siteIdeasDiscard: (siteId: Id) => call('site_ideas_discard', { siteId }),
  siteIdeaCommit: (siteId: Id, suggestionId: string | number) =>
    call('site_idea_commit', { siteId, suggestionId }),
  optimizeKeywords: (siteId: Id, topicId: Id | null, secondaryOnly: boolean) =>
    call('optimize_keywords', { siteId, topicId, secondaryOnly }),
  fixOutdatedYears: (siteId: Id) => call('fix_outdated_years', { siteId }),

  listClusters: (siteId?: Id | null) => call('list_clusters', { siteId: orNull(siteId) }),
  getCluster: (id: Id) => call('get_cluster', { id }),
  replanSchedule: (siteId: Id) => call('replan_schedule', { siteId }),
  listAgenda: (siteId?: Id | null, clusterId?: Id | null) =>
    call('list_agenda', { siteId: orNull(siteId), clusterId: orNull(clusterId) }),

  getBrief: (id: Id) => call('get_brief', { id }),
  updateBrief: (
    id: Id,
    title: string,
    focusKeyword: string,
    secondaryKeywords: string[],
    instructions: string,
  ) => call('update_brief', { id, title, focusKeyword, secondaryKeywords, instructions }),
  approveBrief: (id: Id, publishNow: boolean) => call('approve_brief', { id, publishNow }),
  rejectBrief: (id: Id, action: string, feedback: string) =>
    call('reject_brief', { id, action, feedback }),
  resendBriefs: (ids: Id[]) => call('resend_briefs', { ids }),
  pipelineStats: (siteId?: Id | null) => call('pipeline_stats', { siteId: orNull(siteId) }),
  checkQuality: (id: Id) => call('check_quality', { id }),
  getQuality: (id: Id) => call('get_quality', { id }),

  getSettings: () => call('get_settings'),
  saveSettings: (values: Record<string, string>) => call('save_settings', { values }),

  listSites: () => call('list_sites'),
  saveSite: (site: Args) => call('save_site', { site }),
  deleteSite: (id: Id) => call('delete_site', { id }),
  testSite: (id: Id) => call('test_site', { id }),

  listBriefs: (status?: string | null, siteId?: Id | null, search?: string | null) =>
    call('list_briefs', { status: orNull(status), siteId: orNull(siteId), search: orNull(search) }),
  addBriefs: (
    siteId: Id,
    lines: string,
    articleType: string,
    contentIntent: string,
    schedule: boolean,
  ) => call('add_briefs', { siteId, lines, articleType, contentIntent, schedule }),
  deleteBrief: (id: Id) => call('delete_brief', { id }),
  generateBrief: (id: Id) => call('generate_brief', { id }),

  listStyleDocuments: () => call('list_style_documents'),
  addStyleDocument: (siteId: Id | null, name: string, text: string) =>
    call('add_style_document', { siteId, name, text }),
  deleteStyleDocument: (id: Id) => call('delete_style_document', { id }),

  listArticles: () => call('list_articles'),
  getArticle: (id: Id) => call('get_article', { id }),
  updateArticle: (article: Args) => call('update_article', { article }),
  deleteArticle: (id: Id) => call('delete_article', { id }),
  publishArticle: (id: Id) => call('publish_article', { id }),
};

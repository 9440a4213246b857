import { bridge } from './bridge';
import type {
  Article,
  ArticleInput,
  ArticleSummary,
  BriefDetail,
  BriefListRow,
  CatalogEntry,
  Id,
  LearningOverview,
  ModelList,
  Pipeline,
  PipelineStats,
  PipelineStep,
  QualityCheck,
  QualityRun,
  Settings,
  Site,
  SiteInput,
  StyleDocument,
  Template,
  TemplateInput,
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
  }: {
    siteId: Id;
    lines: string;
    articleType: string;
    contentIntent: string;
    schedule: boolean;
  }) => call<number>('add_briefs', { siteId, lines, articleType, contentIntent, schedule }),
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
  publishArticle: ({ id }: { id: Id }) => call<null>('publish_article', { id }),
};

export type Api = typeof api;

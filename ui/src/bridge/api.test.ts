import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { commandsIn, registeredCommands } from '../testing/coreCommands';
import { api, call, type Api } from './api';
import { setBridge } from './bridge';
import { errorText } from './errorText';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  door.handlers = new Proxy({}, { get: () => () => null });
  setBridge(fake.bridge);
});

afterEach(() => setBridge(null));

// Every method, with the command it calls and the argument object it sends (keys in order).
const METHODS: [keyof Api, () => Promise<unknown>, string, Record<string, unknown>][] = [
  [
    'getPipeline',
    () => api.getPipeline({ kind: 'informational', siteId: null }),
    'get_pipeline',
    { kind: 'informational', siteId: null },
  ],
  [
    'savePipeline',
    () => api.savePipeline({ kind: 'product', siteId: 2, steps: [{ id: 'w', type: 'write' }] }),
    'save_pipeline',
    { kind: 'product', siteId: 2, steps: [{ id: 'w', type: 'write' }] },
  ],
  [
    'resetPipeline',
    () => api.resetPipeline({ kind: 'product', siteId: 2 }),
    'reset_pipeline',
    { kind: 'product', siteId: 2 },
  ],
  ['pipelineCatalog', () => api.pipelineCatalog(), 'pipeline_catalog', {}],
  [
    'pipelineDefaultPrompt',
    () => api.pipelineDefaultPrompt({ step: 'write', lang: 'nl' }),
    'pipeline_default_prompt',
    { step: 'write', lang: 'nl' },
  ],
  ['getBrief', () => api.getBrief({ id: 9 }), 'get_brief', { id: 9 }],
  [
    'updateBrief',
    () =>
      api.updateBrief({
        instructions: 'Be brief',
        secondaryKeywords: ['a', 'b'],
        focusKeyword: 'kw',
        title: 'Title',
        id: 9,
      }),
    'update_brief',
    {
      id: 9,
      title: 'Title',
      focusKeyword: 'kw',
      secondaryKeywords: ['a', 'b'],
      instructions: 'Be brief',
    },
  ],
  [
    'approveBrief',
    () => api.approveBrief({ id: 9, publishNow: false }),
    'approve_brief',
    { id: 9, publishNow: false },
  ],
  ['resendBriefs', () => api.resendBriefs({ ids: [1, 2] }), 'resend_briefs', { ids: [1, 2] }],
  ['pipelineStats', () => api.pipelineStats(), 'pipeline_stats', { siteId: null }],
  ['checkQuality', () => api.checkQuality({ id: 4 }), 'check_quality', { id: 4 }],
  ['getQuality', () => api.getQuality({ id: 4 }), 'get_quality', { id: 4 }],
  ['getSettings', () => api.getSettings(), 'get_settings', {}],
  [
    'saveSettings',
    () => api.saveSettings({ values: { default_provider: 'openai' } }),
    'save_settings',
    { values: { default_provider: 'openai' } },
  ],
  ['listSites', () => api.listSites(), 'list_sites', {}],
  ['contentLanguages', () => api.contentLanguages(), 'content_languages', {}],
  [
    'saveSite',
    () => api.saveSite({ site: { name: 'Tuinblog', domain: 'tuinblog.test' } }),
    'save_site',
    { site: { name: 'Tuinblog', domain: 'tuinblog.test' } },
  ],
  ['deleteSite', () => api.deleteSite({ id: 1 }), 'delete_site', { id: 1 }],
  [
    'listBriefs',
    () => api.listBriefs(),
    'list_briefs',
    { status: null, siteId: null, search: null },
  ],
  [
    'addBriefs',
    () =>
      api.addBriefs({
        siteId: 1,
        lines: 'Tomaten | tomaten',
        articleType: 'general',
        contentIntent: 'informational',
        schedule: true,
      }),
    'add_briefs',
    {
      siteId: 1,
      lines: 'Tomaten | tomaten',
      articleType: 'general',
      contentIntent: 'informational',
      schedule: true,
      templateId: null,
    },
  ],
  ['deleteBrief', () => api.deleteBrief({ id: 3 }), 'delete_brief', { id: 3 }],
  ['generateBrief', () => api.generateBrief({ id: 3 }), 'generate_brief', { id: 3 }],
  ['listStyleDocuments', () => api.listStyleDocuments(), 'list_style_documents', {}],
  [
    'addStyleDocument',
    () => api.addStyleDocument({ siteId: null, name: 'Toon', text: 'Kort en warm.' }),
    'add_style_document',
    { siteId: null, name: 'Toon', text: 'Kort en warm.' },
  ],
  [
    'deleteStyleDocument',
    () => api.deleteStyleDocument({ id: 5 }),
    'delete_style_document',
    { id: 5 },
  ],
  [
    'listModels',
    () => api.listModels({ provider: 'openai', apiKey: null }),
    'list_models',
    { provider: 'openai', apiKey: null },
  ],
  ['listTemplates', () => api.listTemplates({ siteId: null }), 'list_templates', { siteId: null }],
  [
    'saveTemplate',
    () =>
      api.saveTemplate({
        template: {
          name: 'Recept',
          site_id: null,
          description: '',
          instructions: '',
          word_count: 1500,
          match_intents: [],
          fields: [],
        },
      }),
    'save_template',
    {
      template: {
        name: 'Recept',
        site_id: null,
        description: '',
        instructions: '',
        word_count: 1500,
        match_intents: [],
        fields: [],
      },
    },
  ],
  ['deleteTemplate', () => api.deleteTemplate({ id: 2 }), 'delete_template', { id: 2 }],
  [
    'learningOverview',
    () => api.learningOverview({ siteId: 1 }),
    'learning_overview',
    { siteId: 1 },
  ],
  [
    'learningSetAuto',
    () => api.learningSetAuto({ enabled: false }),
    'learning_set_auto',
    { enabled: false },
  ],
  [
    'learningSuggestPrompt',
    () => api.learningSuggestPrompt({ siteId: null }),
    'learning_suggest_prompt',
    { siteId: null },
  ],
  [
    'learningApplySuggestion',
    () => api.learningApplySuggestion({ id: 4 }),
    'learning_apply_suggestion',
    { id: 4 },
  ],
  [
    'learningDismissSuggestion',
    () => api.learningDismissSuggestion({ id: 4 }),
    'learning_dismiss_suggestion',
    { id: 4 },
  ],
  ['learningRollback', () => api.learningRollback({ id: 5 }), 'learning_rollback', { id: 5 }],
  [
    'learningAdd',
    () => api.learningAdd({ siteId: null, rule: 'Open met een voorbeeld.' }),
    'learning_add',
    { siteId: null, rule: 'Open met een voorbeeld.' },
  ],
  ['learningPromote', () => api.learningPromote({ id: 6 }), 'learning_promote', { id: 6 }],
  [
    'learningSetEnabled',
    () => api.learningSetEnabled({ id: 6, enabled: true }),
    'learning_set_enabled',
    { id: 6, enabled: true },
  ],
  ['learningDelete', () => api.learningDelete({ id: 6 }), 'learning_delete', { id: 6 }],
  ['listArticles', () => api.listArticles(), 'list_articles', {}],
  ['getArticle', () => api.getArticle({ id: 7 }), 'get_article', { id: 7 }],
  [
    'updateArticle',
    () => api.updateArticle({ article: { id: 7, title: 'Nieuw' } }),
    'update_article',
    { article: { id: 7, title: 'Nieuw' } },
  ],
  ['deleteArticle', () => api.deleteArticle({ id: 7 }), 'delete_article', { id: 7 }],
  [
    'publishArticle',
    () => api.publishArticle({ id: 7, asDraft: true }),
    'publish_article',
    { id: 7, asDraft: true },
  ],
  ['publishAsNewPost', () => api.publishAsNewPost({ id: 7 }), 'publish_as_new_post', { id: 7 }],
  [
    'listCategories',
    () => api.listCategories({ siteId: null }),
    'list_categories',
    { siteId: null },
  ],
  [
    'saveCategory',
    () => api.saveCategory({ category: { site_id: 2, name: 'Tools', description: '' } }),
    'save_category',
    { category: { site_id: 2, name: 'Tools', description: '' } },
  ],
  ['deleteCategory', () => api.deleteCategory({ id: 4 }), 'delete_category', { id: 4 }],
  [
    'importCategories',
    () => api.importCategories({ rows: [{ site_name: 'a', name: 'b', description: '' }] }),
    'import_categories',
    { rows: [{ site_name: 'a', name: 'b', description: '' }] },
  ],
  ['listTopics', () => api.listTopics({ siteId: 3 }), 'list_topics', { siteId: 3 }],
  ['getTopic', () => api.getTopic({ id: 5 }), 'get_topic', { id: 5 }],
  [
    'saveTopic',
    () =>
      api.saveTopic({
        topic: {
          site_id: 1,
          template_id: null,
          name: 'n',
          description: '',
          writing_instructions: '',
          keywords: ['a'],
          cluster_ideas: [],
          content_suggestions: [],
          strategic_intent: 'traffic',
          category_id: null,
          status: 'pending',
          cluster_min: null,
          cluster_max: null,
        },
      }),
    'save_topic',
    {
      topic: {
        site_id: 1,
        template_id: null,
        name: 'n',
        description: '',
        writing_instructions: '',
        keywords: ['a'],
        cluster_ideas: [],
        content_suggestions: [],
        strategic_intent: 'traffic',
        category_id: null,
        status: 'pending',
        cluster_min: null,
        cluster_max: null,
      },
    },
  ],
  ['deleteTopic', () => api.deleteTopic({ id: 5 }), 'delete_topic', { id: 5 }],
  [
    'autofillTopic',
    () => api.autofillTopic({ name: 'Tea', siteId: 1 }),
    'autofill_topic',
    { siteId: 1, name: 'Tea' },
  ],
  [
    'topicGenerateCluster',
    () => api.topicGenerateCluster({ fromSuggestions: false, id: 5 }),
    'topic_generate_cluster',
    { id: 5, fromSuggestions: false },
  ],
  [
    'topicGenerateSuggestions',
    () => api.topicGenerateSuggestions({ id: 5 }),
    'topic_generate_suggestions',
    { id: 5 },
  ],
  [
    'topicSaveSuggestions',
    () => api.topicSaveSuggestions({ suggestions: [], id: 5 }),
    'topic_save_suggestions',
    { id: 5, suggestions: [] },
  ],
  [
    'topicExpand',
    () => api.topicExpand({ count: 10, id: 5 }),
    'topic_expand',
    { id: 5, count: 10 },
  ],
  [
    'optimizeKeywords',
    () => api.optimizeKeywords({ secondaryOnly: false, topicId: 5, siteId: null }),
    'optimize_keywords',
    { siteId: null, topicId: 5, secondaryOnly: false },
  ],
  [
    'siteIdeasGenerate',
    () => api.siteIdeasGenerate({ siteId: 1 }),
    'site_ideas_generate',
    { siteId: 1 },
  ],
  [
    'siteIdeasSave',
    () => api.siteIdeasSave({ suggestions: [], siteId: 1 }),
    'site_ideas_save',
    { siteId: 1, suggestions: [] },
  ],
  [
    'siteIdeasDiscard',
    () => api.siteIdeasDiscard({ siteId: 1 }),
    'site_ideas_discard',
    { siteId: 1 },
  ],
  [
    'siteIdeaCommit',
    () => api.siteIdeaCommit({ suggestionId: 'i1', siteId: 1 }),
    'site_idea_commit',
    { siteId: 1, suggestionId: 'i1' },
  ],
  ['listClusters', () => api.listClusters({ siteId: null }), 'list_clusters', { siteId: null }],
  ['getCluster', () => api.getCluster({ id: 7 }), 'get_cluster', { id: 7 }],
  [
    'listAgenda',
    () => api.listAgenda({ clusterId: null, siteId: 2 }),
    'list_agenda',
    { siteId: 2, clusterId: null },
  ],
  [
    'assignTemplate',
    () => api.assignTemplate({ templateId: null, ids: [7], scope: 'cluster' }),
    'assign_template',
    { scope: 'cluster', ids: [7], templateId: null },
  ],

  // The content queue, its brief window and the articles editor.
  ['briefProgress', () => api.briefProgress({ id: 4 }), 'brief_progress', { id: 4 }],
  [
    'templateForBrief',
    () => api.templateForBrief({ briefId: 4 }),
    'template_for_brief',
    { briefId: 4 },
  ],
  [
    'setTemplateData',
    () => api.setTemplateData({ briefId: 4, data: { price: '9' } }),
    'set_template_data',
    { briefId: 4, data: { price: '9' } },
  ],
  [
    'rejectBrief',
    () => api.rejectBrief({ id: 4, action: 'rewrite', feedback: '' }),
    'reject_brief',
    { id: 4, action: 'rewrite', feedback: '' },
  ],
  [
    'learningLearnNow',
    () => api.learningLearnNow({ articleId: 2 }),
    'learning_learn_now',
    { articleId: 2 },
  ],
  [
    'searchStockImages',
    () => api.searchStockImages({ query: 'tent' }),
    'search_stock_images',
    { query: 'tent' },
  ],
  [
    'setFeaturedImage',
    () => api.setFeaturedImage({ articleId: 2, url: 'https://img.test/a.jpg' }),
    'set_featured_image',
    { articleId: 2, url: 'https://img.test/a.jpg' },
  ],
  [
    'generateFeaturedAlt',
    () => api.generateFeaturedAlt({ articleId: 2 }),
    'generate_featured_alt',
    { articleId: 2 },
  ],
  [
    'regenerateImages',
    () => api.regenerateImages({ articleId: 2 }),
    'regenerate_images',
    { articleId: 2 },
  ],
  [
    'translateArticle',
    () =>
      api.translateArticle({
        articleId: 2,
        languages: ['de'],
        goneUrl: 'https://de.test/a/',
        createUnanswered: '5eed',
      }),
    'translate_article',
    { articleId: 2, languages: ['de'], goneUrl: 'https://de.test/a/', createUnanswered: '5eed' },
  ],
  [
    'listTranslations',
    () => api.listTranslations({ articleId: 2 }),
    'list_translations',
    { articleId: 2 },
  ],
  [
    'integrationDownload',
    () => api.integrationDownload({ kind: 'laravel' }),
    'integration_download',
    { kind: 'laravel' },
  ],

  [
    'krListSessions',
    () => api.krListSessions({ search: null, siteId: 2 }),
    'kr_list_sessions',
    { siteId: 2, search: null },
  ],
  [
    'krCapabilities',
    () => api.krCapabilities({ siteId: null }),
    'kr_capabilities',
    { siteId: null },
  ],
  [
    'krCreateSession',
    () =>
      api.krCreateSession({
        maxSerpAnalysis: 75,
        maxKeywords: 150,
        maxDepth: 0,
        country: 'be',
        language: 'nl',
        seeds: ['crm software'],
        siteId: 2,
      }),
    'kr_create_session',
    {
      siteId: 2,
      seeds: ['crm software'],
      language: 'nl',
      country: 'be',
      maxDepth: 0,
      maxKeywords: 150,
      maxSerpAnalysis: 75,
    },
  ],
  [
    'krGetSession',
    () =>
      api.krGetSession({
        page: 2,
        sortDir: 'asc',
        sortBy: 'keyword',
        minScore: 70,
        clusterId: null,
        intentType: null,
        search: 'crm',
        id: 9,
      }),
    'kr_get_session',
    {
      id: 9,
      search: 'crm',
      intentType: null,
      clusterId: null,
      minScore: 70,
      sortBy: 'keyword',
      sortDir: 'asc',
      page: 2,
    },
  ],
  [
    'krPromoteCluster',
    () =>
      api.krPromoteCluster({
        clusterMax: null,
        clusterMin: 4,
        categoryId: null,
        clusterId: 5,
        sessionId: 9,
      }),
    'kr_promote_cluster',
    { sessionId: 9, clusterId: 5, categoryId: null, clusterMin: 4, clusterMax: null },
  ],
  ['krDeleteSession', () => api.krDeleteSession({ id: 9 }), 'kr_delete_session', { id: 9 }],
  // Analytics
  ['analyticsStatus', () => api.analyticsStatus({ siteId: 2 }), 'analytics_status', { siteId: 2 }],
  ['analyticsTest', () => api.analyticsTest({ siteId: 2 }), 'analytics_test', { siteId: 2 }],
  ['analyticsSync', () => api.analyticsSync({ siteId: 2 }), 'analytics_sync', { siteId: 2 }],
  [
    'analyticsDisconnect',
    () => api.analyticsDisconnect({ siteId: 2 }),
    'analytics_disconnect',
    { siteId: 2 },
  ],
  [
    'analyticsConnect',
    () =>
      api.analyticsConnect({
        searchConsoleUrl: null,
        propertyId: ' 123 ',
        credentials: '{"type":"service_account"}',
        siteId: 2,
      }),
    'analytics_connect',
    {
      siteId: 2,
      credentials: '{"type":"service_account"}',
      propertyId: ' 123 ',
      searchConsoleUrl: null,
    },
  ],
  [
    'analyticsSetRoiConfig',
    () =>
      api.analyticsSetRoiConfig({
        currency: 'USD',
        costPerPillar: 0.2,
        costPerArticle: 0,
        conversionValue: 25,
        siteId: 2,
      }),
    'analytics_set_roi_config',
    { siteId: 2, conversionValue: 25, costPerArticle: 0, costPerPillar: 0.2, currency: 'USD' },
  ],
  [
    'analyticsOverview',
    () => api.analyticsOverview({ days: 7, siteId: 2 }),
    'analytics_overview',
    { siteId: 2, days: 7 },
  ],
  [
    'analyticsClusterRoi',
    () => api.analyticsClusterRoi({ days: 30, siteId: 2 }),
    'analytics_cluster_roi',
    { siteId: 2, days: 30 },
  ],
  [
    'analyticsClusterDetail',
    () => api.analyticsClusterDetail({ days: 30, clusterId: 5 }),
    'analytics_cluster_detail',
    { clusterId: 5, days: 30 },
  ],
  [
    'analyticsArticle',
    () => api.analyticsArticle({ days: 90, articleId: 8 }),
    'analytics_article',
    { articleId: 8, days: 90 },
  ],
  [
    'checkDomain',
    () => api.checkDomain({ domain: 'shop.nl' }),
    'check_domain',
    { domain: 'shop.nl' },
  ],
  [
    'detectPlatform',
    () => api.detectPlatform({ domain: 'shop.nl' }),
    'detect_platform',
    { domain: 'shop.nl' },
  ],
  [
    'testConnectionValues',
    () =>
      api.testConnectionValues({
        apiKey: 'k',
        custom: null,
        webhookUrl: 'https://shop.nl/quillory/ingest',
        platform: 'laravel',
      }),
    'test_connection_values',
    {
      platform: 'laravel',
      webhookUrl: 'https://shop.nl/quillory/ingest',
      apiKey: 'k',
      custom: null,
      siteId: null,
    },
  ],
  [
    'siteScanWebsite',
    () => api.siteScanWebsite({ domain: 'shop.nl' }),
    'site_scan_website',
    { domain: 'shop.nl' },
  ],
  [
    'siteSetupPrefill',
    () => api.siteSetupPrefill({ scan: 'Home', language: 'nl', domain: 'shop.nl', name: 'Shop' }),
    'site_setup_prefill',
    { name: 'Shop', domain: 'shop.nl', language: 'nl', scan: 'Home' },
  ],
  [
    'siteSetupGenerate',
    () =>
      api.siteSetupGenerate({ answers: ['a'], language: 'nl', domain: 'shop.nl', name: 'Shop' }),
    'site_setup_generate',
    { name: 'Shop', domain: 'shop.nl', language: 'nl', answers: ['a'] },
  ],
  [
    'connectHelp',
    () =>
      api.connectHelp({
        language: 'es',
        domain: 'shop.nl',
        error: 'HTTP 404',
        webhookUrl: 'https://shop.nl/x',
        platform: 'wordpress',
      }),
    'connect_help',
    {
      platform: 'wordpress',
      webhookUrl: 'https://shop.nl/x',
      error: 'HTTP 404',
      domain: 'shop.nl',
      language: 'es',
    },
  ],
  // Affiliate networks.
  [
    'affiliateValidate',
    () => api.affiliateValidate({ provider: 'awin', siteId: 3 }),
    'affiliate_validate',
    { siteId: 3, provider: 'awin' },
  ],
  [
    'affiliateCategories',
    () => api.affiliateCategories({ provider: 'bolcom', siteId: 3 }),
    'affiliate_categories',
    { siteId: 3, provider: 'bolcom' },
  ],
  [
    'affiliateSearch',
    () =>
      api.affiliateSearch({
        pageSize: 20,
        page: 2,
        categoryId: null,
        query: 'laptop',
        provider: 'bolcom',
        siteId: 3,
      }),
    'affiliate_search',
    { siteId: 3, provider: 'bolcom', query: 'laptop', categoryId: null, page: 2, pageSize: 20 },
  ],
  ['affiliateProviders', () => api.affiliateProviders(), 'affiliate_providers', {}],
  [
    'affiliateSiteState',
    () => api.affiliateSiteState({ siteId: 3 }),
    'affiliate_site_state',
    { siteId: 3 },
  ],
  [
    'affiliateSaveCredentials',
    () => api.affiliateSaveCredentials({ creds: {}, provider: 'bolcom', siteId: 3 }),
    'affiliate_save_credentials',
    { siteId: 3, provider: 'bolcom', creds: {} },
  ],
  [
    'affiliateSetMasterfeed',
    () => api.affiliateSetMasterfeed({ provider: 'awin', siteId: 3 }),
    'affiliate_set_masterfeed',
    { siteId: 3, provider: 'awin' },
  ],
  [
    'affiliateFindLinks',
    () => api.affiliateFindLinks({ excludeProvider: 'bolcom', ean: '871', siteId: 3 }),
    'affiliate_find_links',
    { siteId: 3, ean: '871', excludeProvider: 'bolcom' },
  ],
  [
    'affiliateCreateBriefs',
    () => api.affiliateCreateBriefs({ briefs: [], provider: 'bolcom', siteId: 3 }),
    'affiliate_create_briefs',
    { siteId: 3, provider: 'bolcom', briefs: [] },
  ],
  [
    'productPageCreate',
    () =>
      api.productPageCreate({
        categoryId: null,
        productNames: ['Acme X1'],
        secondaryKeywords: [],
        focusKeyword: 'best mouse',
        title: 'Best mouse',
        siteId: 3,
      }),
    'product_page_create',
    {
      siteId: 3,
      title: 'Best mouse',
      focusKeyword: 'best mouse',
      secondaryKeywords: [],
      productNames: ['Acme X1'],
      categoryId: null,
    },
  ],
  [
    'productBriefsList',
    () => api.productBriefsList({ siteId: null }),
    'product_briefs_list',
    { siteId: null },
  ],
  [
    'productArticlesList',
    () => api.productArticlesList({ siteId: 3 }),
    'product_articles_list',
    { siteId: 3 },
  ],
  [
    'productPriceHistory',
    () => api.productPriceHistory({ articleId: 8 }),
    'product_price_history',
    { articleId: 8 },
  ],
  [
    'productPricesRunNow',
    () => api.productPricesRunNow({ force: true }),
    'product_prices_run_now',
    { force: true },
  ],
];

const sent = async (run: () => Promise<unknown>) => {
  door.calls = [];
  await run();
  expect(door.calls).toHaveLength(1);
  return door.calls[0];
};

describe('api', () => {
  it('has a row below for every method', () => {
    const named = Object.keys(api).filter((key) => key !== 'call');
    expect(METHODS.map(([method]) => method).sort()).toEqual(named.sort());
  });

  it.each(METHODS)('%s sends its arguments by their keys', async (_method, run, cmd, args) => {
    const { cmd: command, args: given } = await sent(run);
    expect(command).toBe(cmd);
    expect(given).toEqual(args);
    expect(Object.keys(given)).toEqual(Object.keys(args));
  });

  it.each([
    [
      'listBriefs with some filters',
      () => api.listBriefs({ siteId: 3, search: undefined }),
      { status: null, siteId: 3, search: null },
    ],
    [
      'listBriefs with every filter',
      () => api.listBriefs({ status: 'pending', siteId: 3, search: 'tomaat' }),
      { status: 'pending', siteId: 3, search: 'tomaat' },
    ],
    ['pipelineStats for one site', () => api.pipelineStats({ siteId: 3 }), { siteId: 3 }],
    ['pipelineStats for all sites', () => api.pipelineStats({ siteId: null }), { siteId: null }],
    ['call without arguments', () => call('list_sites'), {}],
    [
      'call drops undefined values',
      () => call('add_briefs', { siteId: 1, templateId: undefined }),
      { siteId: 1 },
    ],
  ])('%s', async (_name, run, args) => {
    const { args: given } = await sent(run);
    expect(given).toEqual(args);
    expect(Object.keys(given)).toEqual(Object.keys(args));
  });

  it('rejects with the core error text', async () => {
    door.handlers = {
      delete_site: () => Promise.reject('This site has published articles and cannot be removed'),
    };
    await expect(api.deleteSite({ id: 1 })).rejects.toBe(
      'This site has published articles and cannot be removed',
    );
  });
});

describe('the commands of the core', () => {
  // Vitest runs in ui/; the core's sources sit beside it.
  const registered = registeredCommands(join(process.cwd(), '..', 'src'));

  it('registers every command a method calls', () => {
    expect(registered.length).toBeGreaterThan(0);
    const missing = METHODS.map(([, , cmd]) => cmd).filter((cmd) => !registered.includes(cmd));
    expect(missing).toEqual([]);
    const reached = new Set(METHODS.map(([, , cmd]) => cmd));
    const unreached = registered.filter((cmd) => !reached.has(cmd));
    // The screens still to come reach these through methods of their own.
    console.info(
      `Registered commands no api method reaches (${unreached.length}): ${unreached.join(', ')}`,
    );
  });

  it.each([
    ['a call on the table', '  table.add("list_sites", Mode::sync, list_sites);', ['list_sites']],
    ['an entry of a table', '{"get_brief", Mode::sync, get_brief},', ['get_brief']],
    [
      'entries broken over lines',
      '{\n    "pipeline_stats",\n    Mode::sync,\n    stats},\n{"list_logs",Mode::async, f}',
      ['pipeline_stats', 'list_logs'],
    ],
    ['a plug-in command', 't.add("plugin:event|listen", Mode::sync,', []],
    ['a name that is no registration', 'throw Error("list_sites"); json{{"kind", mode}}', []],
  ])('reads %s', (_name, source, names) => {
    expect(commandsIn(source)).toEqual(names);
  });
});

describe('errorText', () => {
  it.each([
    ['a string as it is', 'Brief not found', 'Brief not found'],
    ['an empty string', '', ''],
    [
      'an error object by its message',
      new Error('update endpoint did not respond'),
      'update endpoint did not respond',
    ],
    ['a plain object with a message', { message: 'Command x not found' }, 'Command x not found'],
    ['a non-text message', { message: 404 }, '404'],
    ['an object whose message is null by its text form', { message: null }, '[object Object]'],
    ['an object without a message by its text form', { code: 3 }, '[object Object]'],
    ['a number', 42, '42'],
    ['nothing', undefined, 'undefined'],
  ])('%s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});

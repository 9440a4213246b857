import { call } from '../../bridge';

// The keyword-research commands. They join `api` once the core registers them; until then
// the screen's loads fail silently, as any failed load does.

export interface SessionRow {
  id: number;
  seeds: string[] | null;
  site_name: string | null;
  language: string;
  country: string;
  keyword_count: number;
  cluster_count: number;
  created_at: string;
  status: string;
  error: string | null;
}

export interface ResearchCluster {
  id: number;
  name: string;
  description: string | null;
  cluster_type: string;
  avg_opportunity_score: number | null;
  keywords_count: number;
  suggested_pillar_keyword: string | null;
  topic_id: number | null;
  topic_name: string | null;
}

export interface ResearchKeyword {
  id: number;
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

export interface SessionView {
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
  categories: { id: number; name: string }[];
  keywords: ResearchKeyword[];
  total: number;
  page_size: number;
}

export interface SessionQuery {
  id: number;
  search: string | null;
  intentType: string | null;
  clusterId: number | null;
  minScore: number | null;
  sortBy: string;
  sortDir: 'asc' | 'desc';
  page: number;
}

export const research = {
  listSessions: ({ siteId, search }: { siteId: number | null; search: string | null }) =>
    call<SessionRow[]>('kr_list_sessions', { siteId, search }),
  capabilities: ({ siteId }: { siteId: number | null }) =>
    call<{ serper: boolean; llm: boolean }>('kr_capabilities', { siteId }),
  createSession: (a: {
    siteId: number;
    seeds: string[];
    language: string;
    country: string;
    maxDepth: number;
    maxKeywords: number;
    maxSerpAnalysis: number;
  }) =>
    call<number | null>('kr_create_session', {
      siteId: a.siteId,
      seeds: a.seeds,
      language: a.language,
      country: a.country,
      maxDepth: a.maxDepth,
      maxKeywords: a.maxKeywords,
      maxSerpAnalysis: a.maxSerpAnalysis,
    }),
  getSession: (q: SessionQuery) =>
    call<SessionView>('kr_get_session', {
      id: q.id,
      search: q.search,
      intentType: q.intentType,
      clusterId: q.clusterId,
      minScore: q.minScore,
      sortBy: q.sortBy,
      sortDir: q.sortDir,
      page: q.page,
    }),
  promoteCluster: (a: {
    sessionId: number;
    clusterId: number;
    categoryId: number | null;
    clusterMin: number | null;
    clusterMax: number | null;
  }) =>
    call<null>('kr_promote_cluster', {
      sessionId: a.sessionId,
      clusterId: a.clusterId,
      categoryId: a.categoryId,
      clusterMin: a.clusterMin,
      clusterMax: a.clusterMax,
    }),
  deleteSession: ({ id }: { id: number }) => call<null>('kr_delete_session', { id }),
};

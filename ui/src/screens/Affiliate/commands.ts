import {
  call,
  type AffiliateBriefInput,
  type AffiliateCreated,
  type AffiliateCredentials,
  type AffiliateLink,
  type AffiliateNetwork,
  type AffiliateSiteState,
  type Id,
} from '../../bridge';

// The affiliate catalogue's commands. They join `api` once the core registers them; until
// then the screen's loads fail silently, as any failed load does.
export const affiliateCommands = {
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
};

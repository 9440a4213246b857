import { useState } from 'react';
import { api, type AffiliateNetwork, type Category } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Field,
  Notice,
  Select,
  useAction,
  STORES_NOTHING,
} from '../../frame';
import { useLang } from '../../i18n';
import {
  MAX_BRIEFS,
  briefCount,
  perArticle as atLeastTwo,
  keywordLines,
  mergeLinks,
  priceText,
  productKey,
  type Grouping,
  type Proposal,
} from './proposals';

// Step 2: one article per product, or several products per roundup article.
export function GroupStep({
  selected,
  grouping,
  onGrouping,
  perArticle,
  onPerArticle,
}: {
  selected: number;
  grouping: Grouping;
  onGrouping: (g: Grouping) => void;
  perArticle: string;
  onPerArticle: (text: string) => void;
}) {
  const { t } = useLang();
  const choice = (value: Grouping, title: string, text: string) => (
    <label className={grouping === value ? 'card choice-card selected' : 'card choice-card'}>
      <input
        type="radio"
        name="grouping"
        checked={grouping === value}
        onChange={() => onGrouping(value)}
      />
      <strong>{title}</strong>
      <span className="muted small">{text}</span>
    </label>
  );
  return (
    <section className="card">
      <p>{t('{n} product(s) selected.', { n: selected })}</p>
      <div className="card-grid">
        {choice(
          'group',
          t('Group into roundup articles'),
          t('Several products per article (best-of / top N).'),
        )}
        {choice(
          'single',
          t('One article per product'),
          t('A review-style brief for every product.'),
        )}
      </div>
      {grouping === 'group' && (
        <Field label={t('Products per article')}>
          <input
            type="number"
            min={2}
            max={20}
            value={perArticle}
            onChange={(e) => onPerArticle(e.target.value)}
            onBlur={() => onPerArticle(String(atLeastTwo(perArticle)))}
          />
        </Field>
      )}
      <p className="muted">
        {t('{n} brief(s) will be generated (max 50 per import).', {
          n: briefCount(selected, grouping, atLeastTwo(perArticle)),
        })}
      </p>
    </section>
  );
}

export interface Draft extends Proposal {
  // Tells the cards apart while earlier ones are removed.
  uid: number;
}

// Step 3: the proposals, each editable, with the products and their alternative buy links.
export function ReviewStep({
  proposals,
  onChange,
  onRemove,
  categories,
  networks,
  canFindLinks,
  siteId,
  network,
}: {
  proposals: Draft[];
  onChange: (uid: number, change: Partial<Proposal>) => void;
  onRemove: (uid: number) => void;
  categories: Category[];
  networks: AffiliateNetwork[];
  canFindLinks: boolean;
  // Where the alternative buy links are sought: the site's networks but this one.
  siteId: number;
  network: string;
}) {
  const { t } = useLang();
  if (proposals.length === 0)
    return <p className="muted">{t('No briefs. Go back and select products.')}</p>;
  return (
    <>
      {proposals.length > MAX_BRIEFS && (
        <Notice
          text={`✗ ${t('At most 50 briefs per import. Remove some briefs or select fewer products.')}`}
        />
      )}
      {proposals.map((p, i) => (
        <ProposalCard
          key={p.uid}
          n={i + 1}
          proposal={p}
          onChange={(change) => onChange(p.uid, change)}
          onRemove={() => onRemove(p.uid)}
          categories={categories}
          networks={networks}
          canFindLinks={canFindLinks}
          siteId={siteId}
          network={network}
        />
      ))}
    </>
  );
}

function ProposalCard({
  n,
  proposal: p,
  onChange,
  onRemove,
  categories,
  networks,
  canFindLinks,
  siteId,
  network,
}: {
  n: number;
  proposal: Draft;
  onChange: (change: Partial<Proposal>) => void;
  onRemove: () => void;
  categories: Category[];
  networks: AffiliateNetwork[];
  canFindLinks: boolean;
  siteId: number;
  network: string;
}) {
  const { t } = useLang();
  // The text as typed: a trailing space or an open line would be trimmed out of the list.
  const [keywordText, setKeywordText] = useState<string | null>(null);
  const label = (id: string) => networks.find((w) => w.id === id)?.label ?? id;

  // Each product of the proposal in turn; a failing lookup is skipped.
  const findLinks = useAction(
    async () => {
      let links = p.affiliate_links;
      for (const x of p.products) {
        const key = productKey(x);
        try {
          const found = await api.affiliateFindLinks({
            siteId,
            ean: key,
            excludeProvider: network,
          });
          links = mergeLinks(links, key, found ?? {});
        } catch {
          // Another network not knowing the product is no error.
        }
      }
      onChange({ affiliate_links: links });
    },
    { ...STORES_NOTHING, scope: `${siteId}/${network}` },
  );

  const removeProduct = (key: string) => {
    const links = { ...p.affiliate_links };
    delete links[key];
    onChange({
      products: p.products.filter((x) => productKey(x) !== key),
      affiliate_links: links,
    });
  };
  const removeLink = (key: string, network: string) => {
    const forProduct = { ...p.affiliate_links[key] };
    delete forProduct[network];
    const links = { ...p.affiliate_links, [key]: forProduct };
    if (Object.keys(forProduct).length === 0) delete links[key];
    onChange({ affiliate_links: links });
  };

  return (
    <section
      className="card proposal-card"
      aria-label={t('Brief {n} · {count} product(s)', { n, count: p.products.length })}
    >
      <div className="row-spread">
        <h2>{t('Brief {n} · {count} product(s)', { n, count: p.products.length })}</h2>
        <button type="button" className="button" onClick={onRemove}>
          {t('Remove')}
        </button>
      </div>
      <Field label={t('Title')}>
        <input value={p.title} onChange={(e) => onChange({ title: e.target.value })} />
      </Field>
      <Field label={t('Focus keyword')}>
        <input
          value={p.focus_keyword}
          onChange={(e) => onChange({ focus_keyword: e.target.value })}
        />
      </Field>
      <Field label={t('Secondary keywords (one per line)')}>
        <textarea
          className="tall"
          value={keywordText ?? p.secondary_keywords.join('\n')}
          onChange={(e) => {
            setKeywordText(e.target.value);
            onChange({ secondary_keywords: keywordLines(e.target.value) });
          }}
        />
      </Field>
      <div className="grid-2">
        <Field label={t('Blog category')}>
          <Select
            value={p.blog_category_id}
            options={[
              { value: '', label: t('None') },
              ...categories.map((c) => ({ value: String(c.id), label: c.name })),
            ]}
            onChange={(value) => {
              if (value !== p.blog_category_id) onChange({ blog_category_id: value });
            }}
          />
        </Field>
        <Field label={t('Writing instructions')}>
          <textarea
            value={p.writing_instructions}
            maxLength={2000}
            onChange={(e) => onChange({ writing_instructions: e.target.value })}
          />
        </Field>
      </div>
      <ul className="plain-list">
        {p.products.map((x) => {
          const key = productKey(x);
          const links = p.affiliate_links[key] ?? {};
          return (
            <li key={key}>
              <div className="row-spread">
                <span>
                  {x.title} <span className="muted">{priceText(x.price, x.currency)}</span>
                </span>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t('Remove {title}', { title: x.title })}
                  onClick={() => removeProduct(key)}
                >
                  ✕
                </button>
              </div>
              {Object.entries(links).map(([network, link]) => (
                <div key={network} className="row-spread small link-row">
                  <span>
                    <strong>{label(network)}</strong> <span className="selectable">{link.url}</span>{' '}
                    <span className="muted">
                      {link.price === null || link.price === undefined
                        ? ''
                        : priceText(link.price, link.currency)}
                    </span>
                  </span>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t('Remove {title}', { title: label(network) })}
                    onClick={() => removeLink(key, network)}
                  >
                    ✕
                  </button>
                </div>
              ))}
            </li>
          );
        })}
      </ul>
      {canFindLinks && (
        <div className="button-row">
          <ActionButton action={findLinks} onClick={() => void findLinks.run()}>
            {findLinks.busy ? t('Searching other networks…') : t('Find alternative buy links')}
          </ActionButton>
        </div>
      )}
      <ActionNotice action={findLinks} />
    </section>
  );
}

import { useEffect, useMemo, useRef, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  useScopedData,
  type BriefListRow,
  type Site,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Loaded,
  MoreMenu,
  Notice,
  Opening,
  Page,
  ScoreBadge,
  StatusBadge,
  actedOn,
  askText,
  formatDateTime,
  useAction,
  useLoads,
  type ScreenProps,
  told,
  type Told,
} from '../../frame';
import { useLang } from '../../i18n';
import { AddWindow, FIRST_CHOICE, type AddChoice } from './AddWindow';
import { BriefProgress } from './BriefProgress';
import { BriefWindow } from './BriefWindow';
import { STATUSES, isBusy, label, rowActions, type RowAction } from './queue';
import { useRowFocus } from './rowFocus';

const POLL_MS = 3000;

// What a row's buttons send (besides opening its article).
type RowSend = Exclude<RowAction, 'article'> | 'delete';

// What a row's press failed to do, named in its failure.
const NOT_DONE: Record<RowSend, (id: number, title: string) => Told> = {
  write: (id, title) => told('"{title}" was not sent for writing', id, { title }),
  approve: (id, title) => told('"{title}" was not approved', id, { title }),
  rewrite: (id, title) => told('"{title}" was not sent back for a rewrite', id, { title }),
  reject: (id, title) => told('"{title}" was not rejected', id, { title }),
  retry: (id, title) => told('"{title}" was not queued again', id, { title }),
  delete: (id, title) => told('"{title}" was not deleted', id, { title }),
};

export function QueueScreen({ openArticle }: ScreenProps) {
  const { t, tx } = useLang();
  const [search, setSearch] = useState('');
  const [siteFilter, setSiteFilter] = useState<number | null>(null);
  const [status, setStatus] = useState('');
  // The rows shown are those asked for the filters now chosen, never an earlier choice's.
  const filters = useMemo(
    () => ({
      status: status === '' ? null : status,
      siteId: siteFilter,
      search: search === '' ? null : search,
    }),
    [status, siteFilter, search],
  );
  const [briefs, reload, briefsLoad] = useScopedData<BriefListRow[], typeof filters>(
    (chosen) => api.listBriefs(chosen),
    [],
    filters,
  );
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const load = useLoads(sitesLoad, briefsLoad);
  const [selected, setSelected] = useState<number[]>([]);
  const [notice, setNotice] = useState('');
  // The add window opens with the choices of the last add.
  const [adding, setAdding] = useState(false);
  const [lastAdd, setLastAdd] = useState<AddChoice>(FIRST_CHOICE);
  const [open, setOpen] = useState<BriefListRow | null>(null);
  const list = useRef<HTMLUListElement>(null);
  useRowFocus(list, briefs);

  // The list follows running briefs every 3 seconds and stops once none is left.
  const busy = briefs.some((b) => isBusy(b.status));
  useEffect(() => {
    if (!busy) return;
    const timer = setInterval(reload, POLL_MS);
    return () => clearInterval(timer);
  }, [busy, reload]);

  const done = (success: string) => {
    setNotice(success === '' ? '' : `✓ ${success}`);
    reload();
  };

  // Every row's buttons share one action: its failure shows at the row acted on.
  // An answer belongs to the rows of the filters it was pressed under; its failure names the
  // brief and what was not done to it. A writing started shows in the rows read anew: until
  // then a press would start it twice.
  const titleOf = (id: number) => briefs.find((b) => b.id === id)?.title ?? `#${id}`;
  const rowLeft = {
    scope: filters,
    what: (id: number, send: RowSend) => NOT_DONE[send](id, titleOf(id)),
    stale: reload,
    shownIn: briefsLoad.answered,
  };
  const row = useAction(async (id: number, send: RowSend, feedback?: string) => {
    const sends: Record<RowSend, () => Promise<unknown>> = {
      write: () => api.generateBrief({ id }),
      approve: () => api.approveBrief({ id, publishNow: false }),
      // Past its last rewrite the core rejects the brief instead and says so only in its
      // status, so the brief is read again before the notice claims a rewrite.
      rewrite: async () => {
        await api.rejectBrief({ id, action: 'rewrite', feedback: feedback ?? '' });
        const now = await api.getBrief({ id }).then(
          (detail) => detail.brief.status,
          () => null,
        );
        if (now === 'rejected') throw new Error('No rewrites left: the brief was rejected');
      },
      reject: () => api.rejectBrief({ id, action: 'discard', feedback: '' }),
      retry: () => api.resendBriefs({ ids: [id] }),
      delete: () => api.deleteBrief({ id }),
    };
    await sends[send]();
    const success: Record<RowSend, string> = {
      write: '',
      approve: tx('one article', 'Approved'),
      rewrite: t('Rewriting…'),
      reject: t('Rejected'),
      retry: t('Queued again'),
      delete: '',
    };
    done(success[send]);
  }, rowLeft);

  const resendLeft = {
    scope: filters,
    what: told('The briefs were not queued for writing again', 'resend'),
    stale: reload,
    shownIn: briefsLoad.answered,
  };
  const resend = useAction(async () => {
    await api.resendBriefs({ ids: selected });
    setSelected([]);
    done(t('Queued for writing again'));
  }, resendLeft);

  const rewrite = async (id: number) => {
    const feedback = await askText(t('What should be improved?'));
    if (feedback !== undefined) void row.run(id, 'rewrite', feedback);
  };

  // What each row action says and does; the primary ones stay in sight at every width.
  const rowAction = (brief: BriefListRow, action: RowAction): [string, () => void, boolean?] => {
    const id = brief.id;
    const runs: Record<RowAction, [string, () => void, boolean?]> = {
      write: ['Write now', () => void row.run(id, 'write'), true],
      approve: ['Approve', () => void row.run(id, 'approve'), true],
      rewrite: ['Rewrite', () => void rewrite(id)],
      reject: ['Reject', () => void row.run(id, 'reject')],
      retry: ['Retry', () => void row.run(id, 'retry'), true],
      article: ['Article', () => brief.article_id !== null && openArticle(brief.article_id)],
    };
    return runs[action];
  };

  // In a narrow window the secondary actions and "✕" go into the row's "⋯" menu.
  const actionsOf = (brief: BriefListRow) => {
    const all = rowActions(brief.status, brief.article_id).map((action) => {
      const [text, run, primary] = rowAction(brief, action);
      return { action, text: t(text), run, primary: primary === true };
    });
    const remove = () => void row.run(brief.id, 'delete');
    const running = row.busy && actedOn(row, brief.id);
    return (
      <div className="row queue-actions">
        {all.map(({ action, text, run, primary }) => (
          <ActionButton
            key={action}
            action={row}
            busy={running}
            className={primary ? 'button primary small' : 'button small row-secondary'}
            onClick={run}
          >
            {text}
          </ActionButton>
        ))}
        <ActionButton
          action={row}
          busy={running}
          className="icon-button row-secondary"
          aria-label={t('Delete {title}', { title: brief.title })}
          onClick={remove}
        >
          ✕
        </ActionButton>
        <MoreMenu
          className="small row-more"
          label={brief.title}
          actions={[
            ...all.filter((a) => !a.primary).map((a) => ({ label: a.text, onSelect: a.run })),
            { label: t('Delete'), onSelect: remove, danger: true },
          ]}
        />
      </div>
    );
  };

  return (
    <Page
      title={t('Content queue')}
      actions={
        <>
          {selected.length > 0 && (
            <ActionButton action={resend} onClick={() => void resend.run()}>
              {t('Resend {n}', { n: selected.length })}
            </ActionButton>
          )}
          <button type="button" className="button primary" onClick={() => setAdding(true)}>
            {t('+ Add keywords')}
          </button>
        </>
      }
    >
      <div className="row filter-row">
        <input
          type="search"
          className="search-field"
          aria-label={t('Search…')}
          placeholder={t('Search…')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select
          data-view
          aria-label={t('Site')}
          value={siteFilter === null ? '' : String(siteFilter)}
          onChange={(e) => setSiteFilter(e.target.value === '' ? null : Number(e.target.value))}
        >
          <option value="">{t('All sites')}</option>
          {sites.map((s) => (
            <option key={s.id} value={String(s.id)}>
              {s.name}
            </option>
          ))}
        </select>
        <select
          data-view
          aria-label={t('All statuses')}
          value={status}
          onChange={(e) => setStatus(e.target.value)}
        >
          <option value="">{t('All statuses')}</option>
          {STATUSES.map((s) => (
            <option key={s} value={s}>
              {t(label(s))}
            </option>
          ))}
        </select>
      </div>
      <Notice text={notice} />
      <ActionNotice action={resend} />
      <Loaded load={load}>
        {briefs.length === 0 ? (
          <EmptyState>{t('The queue is empty.')}</EmptyState>
        ) : (
          <ul
            className="card plain-list queue-list"
            ref={list}
            tabIndex={-1}
            aria-label={t('Content queue')}
          >
            {briefs.map((b) => (
              <li key={b.id} className="queue-row" data-id={b.id}>
                <input
                  type="checkbox"
                  data-view
                  aria-label={b.title}
                  checked={selected.includes(b.id)}
                  onChange={(e) =>
                    setSelected((sel) =>
                      e.target.checked ? [...sel, b.id] : sel.filter((id) => id !== b.id),
                    )
                  }
                />
                <div className="queue-main">
                  <div>
                    {b.article_type === 'pillar' && (
                      <span className="pill pill-purple">{t('pillar')}</span>
                    )}{' '}
                    <button
                      type="button"
                      className="link-button queue-title"
                      onClick={() => setOpen(b)}
                    >
                      {b.title}
                    </button>
                  </div>
                  <div className="muted small">
                    {b.site_name}
                    {b.cluster_name && ` · ${b.cluster_name}`} · {b.focus_keyword} ·{' '}
                    {t(label(String(b.content_intent ?? '')))} · {t('publish')}{' '}
                    {formatDateTime(b.scheduled_at)}
                  </div>
                  {b.error && <div className="bad small">{errorText(b.error)}</div>}
                  {isBusy(b.status) && <BriefProgress briefId={b.id} status={b.status} compact />}
                  <ActionNotice action={row} shown={actedOn(row, b.id)} named />
                </div>
                <div className="row queue-badges">
                  <ScoreBadge score={b.quality_score} failed={b.failed_checks} />
                  <StatusBadge status={b.status} />
                </div>
                {actionsOf(b)}
              </li>
            ))}
          </ul>
        )}
      </Loaded>
      {adding && (
        <AddWindow
          sites={sites}
          sitesLoad={sitesLoad}
          start={lastAdd}
          onAdded={(sent) => {
            setLastAdd(sent);
            setAdding(false);
            done('');
          }}
          onClose={() => setAdding(false)}
        />
      )}
      {open && (
        <Opening
          key={open.id}
          title={t('Brief')}
          wide
          loader={async () => {
            const [detail, assignment] = await Promise.all([
              api.getBrief({ id: open.id }),
              api.templateForBrief({ briefId: open.id }),
            ]);
            return { detail, assignment };
          }}
          onClose={() => setOpen(null)}
        >
          {({ detail, assignment }) => (
            <BriefWindow
              detail={detail}
              initialAssignment={assignment}
              onSaved={() => {
                setOpen(null);
                done(t('Saved'));
              }}
              onClose={() => setOpen(null)}
            />
          )}
        </Opening>
      )}
    </Page>
  );
}

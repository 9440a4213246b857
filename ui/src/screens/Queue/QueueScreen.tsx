import { useEffect, useState } from 'react';
import { api, errorText, useLiveData, type BriefListRow, type Site } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  EmptyState,
  Field,
  Loaded,
  Modal,
  MoreMenu,
  Notice,
  Opening,
  Page,
  ScoreBadge,
  StatusBadge,
  askText,
  formatDateTime,
  useLoads,
  useUnsavedChanges,
  type ScreenProps,
} from '../../frame';
import { useLang } from '../../i18n';
import { BriefProgress } from './BriefProgress';
import { BriefWindow, type Act } from './BriefWindow';
import { INTENTS, STATUSES, TYPES, hasLine, isBusy, label, rowActions } from './queue';

const POLL_MS = 3000;

interface AddForm {
  open: boolean;
  siteId: number | null;
  type: string;
  intent: string;
  templateId: number | null;
  lines: string;
}

export function QueueScreen({ openArticle }: ScreenProps) {
  const { t, tx } = useLang();
  const [search, setSearch] = useState('');
  const [siteFilter, setSiteFilter] = useState<number | null>(null);
  const [status, setStatus] = useState('');
  const [briefs, reload, briefsLoad] = useLiveData<BriefListRow[]>(
    () =>
      api.listBriefs({
        status: status === '' ? null : status,
        siteId: siteFilter,
        search: search === '' ? null : search,
      }),
    [],
    [search, siteFilter, status],
  );
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const load = useLoads(sitesLoad, briefsLoad);
  const [selected, setSelected] = useState<number[]>([]);
  const [notice, setNotice] = useState('');
  // The add window covers the page, so a failed add is shown inside it as well.
  const [addFailed, setAddFailed] = useState(false);
  const [form, setForm] = useState<AddForm>({
    open: false,
    siteId: null,
    type: 'general',
    intent: 'informational',
    templateId: null,
    lines: '',
  });
  // Keywords typed but not added yet stay while the window is closed, not when the screen is.
  useUnsavedChanges(form.lines.trim() !== '');
  const [open, setOpen] = useState<BriefListRow | null>(null);

  // The list follows running briefs every 3 seconds and stops once none is left.
  const busy = briefs.some((b) => isBusy(b.status));
  useEffect(() => {
    if (!busy) return;
    const timer = setInterval(reload, POLL_MS);
    return () => clearInterval(timer);
  }, [busy, reload]);

  const act: Act = (run, success) =>
    run().then(
      () => {
        setNotice(success ? `✓ ${success}` : '');
        reload();
        return true;
      },
      (e) => {
        setNotice(`✗ ${errorText(e)}`);
        return false;
      },
    );

  const formSite = form.siteId ?? sites[0]?.id ?? null;
  const add = async () => {
    const added = await act(() => {
      if (formSite === null) return Promise.reject(new Error(t('Connect a site first.')));
      return api.addBriefs({
        siteId: formSite,
        lines: form.lines,
        articleType: form.type,
        contentIntent: form.intent,
        schedule: true,
        templateId: form.templateId,
      });
    });
    setAddFailed(!added);
    if (added) setForm((f) => ({ ...f, open: false, lines: '' }));
  };

  // The window's brief and its template, in one load.
  const loadBrief = async (id: number) => {
    const [detail, assignment] = await Promise.all([
      api.getBrief({ id }),
      api.templateForBrief({ briefId: id }),
    ]);
    return { detail, assignment };
  };

  const rewrite = async (id: number) => {
    const feedback = await askText(t('What should be improved?'));
    if (feedback === undefined) return;
    // Past its last rewrite the core rejects the brief instead and says so only in its status,
    // so the brief is read again before the notice claims a rewrite.
    const request = async () => {
      await api.rejectBrief({ id, action: 'rewrite', feedback });
      const status = await api.getBrief({ id }).then(
        (detail) => detail.brief.status,
        () => null,
      );
      if (status === 'rejected') throw new Error(t('No rewrites left: the brief was rejected'));
    };
    await act(request, t('Rewriting…'));
  };

  const resend = async () => {
    const ok = await act(() => api.resendBriefs({ ids: selected }), t('Queued for writing again'));
    if (ok) setSelected([]);
  };

  // What each row action says and does; the primary ones stay in sight at every width.
  const rowAction = (
    brief: BriefListRow,
    action: ReturnType<typeof rowActions>[number],
  ): [string, () => void, boolean?] => {
    const id = brief.id;
    const runs: Record<typeof action, [string, () => void, boolean?]> = {
      write: ['Write now', () => void act(() => api.generateBrief({ id })), true],
      approve: [
        'Approve',
        () =>
          void act(
            () => api.approveBrief({ id, publishNow: false }),
            tx('one article', 'Approved'),
          ),
        true,
      ],
      rewrite: ['Rewrite', () => void rewrite(id)],
      reject: [
        'Reject',
        () =>
          void act(() => api.rejectBrief({ id, action: 'discard', feedback: '' }), t('Rejected')),
      ],
      retry: [
        'Retry',
        () => void act(() => api.resendBriefs({ ids: [id] }), t('Queued again')),
        true,
      ],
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
    const remove = () => void act(() => api.deleteBrief({ id: brief.id }));
    return (
      <div className="row queue-actions">
        {all.map(({ action, text, run, primary }) => (
          <button
            key={action}
            type="button"
            className={primary ? 'button primary small' : 'button small row-secondary'}
            onClick={run}
          >
            {text}
          </button>
        ))}
        <button
          type="button"
          className="icon-button row-secondary"
          aria-label={`✕ ${brief.title}`}
          onClick={remove}
        >
          ✕
        </button>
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
            <button type="button" className="button" onClick={() => void resend()}>
              {t('Resend {n}', { n: selected.length })}
            </button>
          )}
          <button
            type="button"
            className="button primary"
            onClick={() => {
              setAddFailed(false);
              setForm((f) => ({ ...f, open: true }));
            }}
          >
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
      {/* Rows found before stay in sight while a new search or filter loads. */}
      <Loaded load={load} drawn={load.status === 'ready' || briefs.length > 0}>
        {briefs.length === 0 ? (
          <EmptyState>{t('The queue is empty.')}</EmptyState>
        ) : (
          <ul className="card plain-list queue-list">
            {briefs.map((b) => (
              <li key={b.id} className="queue-row">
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
      {form.open && (
        <Modal title={t('Add keywords')} onClose={() => setForm((f) => ({ ...f, open: false }))}>
          <Notice text={addFailed ? notice : ''} />
          <div className="field-row">
            <Field label={t('Site')}>
              <select
                value={formSite === null ? '' : String(formSite)}
                onChange={(e) =>
                  setForm((f) => ({ ...f, siteId: Number(e.target.value), templateId: null }))
                }
              >
                {sites.map((s) => (
                  <option key={s.id} value={String(s.id)}>
                    {s.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label={t('Type')}>
              <select
                value={form.type}
                onChange={(e) => setForm((f) => ({ ...f, type: e.target.value }))}
              >
                {TYPES.map((v) => (
                  <option key={v} value={v}>
                    {t(v)}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <div className="field-row">
            <Field label={t('Article template')}>
              <TemplatePicker
                siteId={formSite}
                value={form.templateId}
                onChange={(id) => setForm((f) => ({ ...f, templateId: id }))}
              />
            </Field>
            <Field label={t('Intent')}>
              <select
                value={form.intent}
                onChange={(e) => setForm((f) => ({ ...f, intent: e.target.value }))}
              >
                {INTENTS.map((v) => (
                  <option key={v} value={v}>
                    {t(label(v))}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <Field
            label={t('One per line: keyword or keyword | title')}
            hint={t(
              'Publish dates are planned automatically (articles per day, excluded days). For clusters use Topics.',
            )}
          >
            <textarea
              rows={8}
              value={form.lines}
              placeholder={t('One per line: keyword or keyword | title')}
              onChange={(e) => setForm((f) => ({ ...f, lines: e.target.value }))}
            />
          </Field>
          <div className="button-row end modal-footer">
            <button
              type="button"
              className="button"
              onClick={() => setForm((f) => ({ ...f, open: false }))}
            >
              {t('Cancel')}
            </button>
            <button
              type="button"
              className="button primary"
              disabled={!hasLine(form.lines)}
              onClick={() => void add()}
            >
              {t('Add to queue')}
            </button>
          </div>
        </Modal>
      )}
      {open && (
        <Opening
          key={open.id}
          title={t('Brief')}
          wide
          loader={() => loadBrief(open.id)}
          onClose={() => setOpen(null)}
        >
          {({ detail, assignment }) => (
            <BriefWindow
              detail={detail}
              initialAssignment={assignment}
              act={act}
              notice={notice}
              onClose={() => setOpen(null)}
            />
          )}
        </Opening>
      )}
    </Page>
  );
}

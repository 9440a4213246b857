import { useState, type ClipboardEvent } from 'react';
import { api, type DomainCheck as Answer } from '../../bridge';
import { Field, Select, languageName, useStored } from '../../frame';
import { useLang } from '../../i18n';
import type { Editor } from './editorState';
import { ProblemLine } from './ProblemLine';
import { EXAMPLE_DOMAIN, checkCountry, checkDomain, domainFromInput, isError } from './rules';

type CheckState = 'idle' | 'checking' | 'ok' | 'redirect' | 'alt' | 'fail';

interface DomainCheck {
  state: CheckState;
  host: string;
}

const IDLE: DomainCheck = { state: 'idle', host: '' };

// What the answer for the domain asked says.
function verdict(r: Answer): DomainCheck {
  if (r.reachable && r.redirected) return { state: 'redirect', host: r.final_host ?? '' };
  if (r.reachable) return { state: 'ok', host: '' };
  if (r.alternative) return { state: 'alt', host: r.alternative };
  return { state: 'fail', host: '' };
}

export function BasicsStep({ editor }: { editor: Editor }) {
  const { t, lang } = useLang();
  const { site, update } = editor;
  // The domain last sent to be checked ('' for none): only its own answer is shown, and a
  // failed or late check shows nothing, as no check.
  const [asked, setAsked] = useState('');
  const checked = useStored(
    () =>
      asked === ''
        ? Promise.resolve(null)
        : api.checkDomain({ domain: asked }).then((r) => ({ domain: asked, r })),
    [asked],
  );
  const answer = checked.data;
  const check: DomainCheck =
    asked === ''
      ? IDLE
      : checked.status === 'loading'
        ? { state: 'checking', host: '' }
        : checked.status === 'ready' && answer && answer.domain === asked
          ? verdict(answer.r)
          : IDLE;
  const domain = String(site.domain ?? '');
  const domainProblem = checkDomain(domain);
  const setDomain = (value: string) => update((s) => ({ ...s, domain: value }));

  // Until the languages have come, the site's own is the one choice.
  const language = String(site.language ?? '');
  const languages =
    editor.languages.length > 0
      ? editor.languages.map((l) => ({
          value: l.code,
          label: `${languageName(l.code, lang, l.name)} (${l.code})`,
        }))
      : [{ value: language, label: language }];

  const runCheck = (value: string) =>
    setAsked(value.trim() === '' || isError(checkDomain(value)) ? '' : value);

  // A pasted address keeps only its host; a plain name is pasted as it is.
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const text = e.clipboardData.getData('text');
    if (!/[/:\s]/.test(text)) return;
    e.preventDefault();
    const host = domainFromInput(text);
    setDomain(host);
    runCheck(host);
  };

  const onLeave = () => {
    const cleaned = domainFromInput(domain);
    if (cleaned !== '' && cleaned !== domain) setDomain(cleaned);
    runCheck(cleaned !== '' ? cleaned : domain);
  };

  const useHost = (
    <button
      type="button"
      className="link-button"
      // Keeps the focus in the Domain field: leaving it would start a new check, which
      // takes this button away before the click lands.
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => {
        setDomain(check.host);
        runCheck(check.host);
      }}
    >
      {t('Use {host}', { host: check.host })}
    </button>
  );
  const lines: Record<CheckState, React.ReactNode> = {
    idle: null,
    checking: <span className="muted">{t('Checking that the website exists…')}</span>,
    ok: <span className="good">✓ {t('{domain} is online.', { domain })}</span>,
    redirect: (
      <span className="amber">
        ⚠ {t('{domain} redirects to {host}.', { domain, host: check.host })} {useHost}
      </span>
    ),
    alt: (
      <span className="bad">
        ✗ {t('We could not reach {domain}, but {host} works.', { domain, host: check.host })}{' '}
        {useHost}
      </span>
    ),
    fail: (
      <span className="bad">
        ✗{' '}
        {t(
          'We could not reach {domain}. Check for typing mistakes — or the website may be offline.',
          { domain },
        )}
      </span>
    ),
  };

  return (
    <div className="columns-2">
      <Field
        label={t('Name')}
        hint={t("A name for yourself, for example 'My dog blog'. It is only shown in this app.")}
      >
        <input
          value={String(site.name ?? '')}
          onChange={(e) => update((s) => ({ ...s, name: e.target.value }))}
        />
      </Field>
      <div>
        <Field
          label={t('Domain')}
          hint={`${t('Your website address without https://, for example ')}${EXAMPLE_DOMAIN}${t(
            '. It is used to tell internal links from external links.',
          )}`}
        >
          <input
            value={domain}
            placeholder={EXAMPLE_DOMAIN}
            className={isError(domainProblem) ? 'invalid' : undefined}
            onChange={(e) => {
              setDomain(e.target.value);
              setAsked('');
            }}
            onPaste={onPaste}
            onBlur={onLeave}
          />
        </Field>
        <ProblemLine
          problem={domainProblem}
          apply={(value) => {
            setDomain(value);
            runCheck(value);
          }}
        />
        <div className="check-line small" data-state={check.state}>
          {lines[check.state]}
        </div>
      </div>
      <Field
        label={t('Article language')}
        hint={t(
          'The language the articles are written in. Prompts, spelling rules and keyword research follow it.',
        )}
      >
        <Select
          value={language}
          options={languages}
          onChange={(value) => update((s) => ({ ...s, language: value }))}
        />
      </Field>
      <div>
        <Field
          label={t('Country (search market)')}
          hint={t(
            'Where your readers search from: 2 letters such as nl, be, de, us. Used for keyword suggestions and competitor research.',
          )}
        >
          <input
            value={String(site.country ?? '')}
            maxLength={5}
            onChange={(e) => update((s) => ({ ...s, country: e.target.value }))}
          />
        </Field>
        <ProblemLine
          problem={checkCountry(String(site.country ?? ''))}
          apply={(value) => update((s) => ({ ...s, country: value }))}
        />
      </div>
      <label className="check span-2">
        <input
          type="checkbox"
          checked={Number(site.is_active ?? 1) === 1}
          onChange={(e) => update((s) => ({ ...s, is_active: e.target.checked ? 1 : 0 }))}
        />
        {t('Site is active (queued articles are written)')}
      </label>
    </div>
  );
}

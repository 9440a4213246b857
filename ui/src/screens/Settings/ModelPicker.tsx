import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { api } from '../../bridge';
import { Switch } from '../../components';
import { ActionButton, useAction, STORES_NOTHING } from '../../frame';
import { useLang } from '../../i18n';
import {
  choiceList,
  fromAnswer,
  isLongKey,
  standardList,
  type ModelChoice,
  type PickerKind,
} from './models';

const OTHER = '\u0000other';

// A model field that fills itself from the models the provider's key can use.
export function ModelPicker({
  label,
  provider,
  apiKey,
  value,
  onChange,
  kind = 'chat',
  defaultValue,
}: {
  label: string;
  provider: 'anthropic' | 'openai';
  apiKey: string;
  value: string;
  onChange: (id: string) => void;
  kind?: PickerKind;
  defaultValue: string;
}) {
  const { t } = useLang();
  const [recommended, setRecommended] = useState<ModelChoice[]>(() => standardList(provider, kind));
  const [all, setAll] = useState<string[]>([]);
  const [live, setLive] = useState(false);
  const [freeText, setFreeText] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const shown = value || defaultValue;
  const id = useId();
  const keyRef = useRef(apiKey);
  useEffect(() => {
    keyRef.current = apiKey;
  });

  // A failed or late list leaves the standard one, and says so in the hint. A list belongs to
  // the key it was asked with: an answer that comes after the key changed is dropped.
  const key = apiKey.trim();
  const listing = useAction(
    (asked: string) => api.listModels({ provider, apiKey: asked === '' ? null : asked }),
    { ...STORES_NOTHING, scope: `${provider}/${kind}/${key}` },
  );
  const { run } = listing;
  // The key whose list is on its way.
  const asking = useRef<string | null>(null);
  const list = useCallback(
    (asked: string) => {
      asking.current = asked;
      void run(asked).then((answer) => {
        if (asking.current === asked) asking.current = null;
        if (answer === undefined) return;
        const lists = fromAnswer(answer, provider, kind);
        setRecommended(lists.recommended);
        setAll(lists.all);
        setLive(true);
      });
    },
    [run, provider, kind],
  );
  const load = () => list(keyRef.current.trim());

  // Loads by itself when shown, when the provider changes and when the key becomes long
  // enough; typing on in a long key does not ask again, unless a list was on its way for the
  // key before: then the key now typed is asked instead.
  const long = isLongKey(apiKey);
  useEffect(() => {
    // The key crossing the boundary is only seen here, after the render that changed it.
    if (long) list(keyRef.current.trim());
  }, [long, list]);
  useEffect(() => {
    if (long && asking.current !== null && asking.current !== key) list(key);
  }, [long, key, list]);

  const { own, more } = choiceList(shown, recommended, all, showAll);
  let hint: string;
  if (listing.notice !== '') hint = `${listing.notice} — ${t('showing the standard list.')}`;
  else if (live) hint = t("The best choices from your key's models.");
  else
    hint = t('Standard list. Enter your key and press Refresh to see the models your key can use.');

  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <span className="picker-row">
        {freeText ? (
          <input
            id={id}
            type="text"
            value={shown}
            placeholder={defaultValue}
            onChange={(e) => onChange(e.target.value)}
          />
        ) : (
          <select
            id={id}
            value={shown}
            onChange={(e) => {
              if (e.target.value === OTHER) setFreeText(true);
              else onChange(e.target.value);
            }}
          >
            {own !== null && <option value={own}>{own}</option>}
            <optgroup label={t('Recommended for article writing')}>
              {recommended.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.id} — {t(m.tag)}
                </option>
              ))}
            </optgroup>
            {more.length > 0 && (
              <optgroup label={t('More models')}>
                {more.map((id) => (
                  <option key={id} value={id}>
                    {id}
                  </option>
                ))}
              </optgroup>
            )}
            <option value={OTHER}>{t('Other…')}</option>
          </select>
        )}
        {freeText ? (
          <button type="button" className="button" onClick={() => setFreeText(false)}>
            {t('Choose from list')}
          </button>
        ) : (
          <ActionButton action={listing} onClick={load}>
            {listing.busy ? t('Loading…') : t('Refresh list')}
          </ActionButton>
        )}
      </span>
      {live && all.length > recommended.length && (
        <Switch view checked={showAll} onChange={setShowAll}>
          {t('Show all {total} models your key returns', { total: all.length })}
        </Switch>
      )}
      <span className="field-hint">{hint}</span>
    </div>
  );
}

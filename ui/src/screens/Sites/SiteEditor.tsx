import * as RadixTabs from '@radix-ui/react-tabs';
import { useState } from 'react';
import { api, errorText, failureText, type Id } from '../../bridge';
import {
  ActionNotice,
  Modal,
  sameForm,
  SaveButton,
  useAction,
  useForm,
  useSaveThenClose,
  STORES_NOTHING,
  told,
  NO_CHOICE,
} from '../../frame';
import { useLang } from '../../i18n';
import { BasicsStep } from './BasicsStep';
import { BrandStep } from './BrandStep';
import { ConnectStep } from './ConnectStep';
import type { ConnectionTest, Editor, Help, NewCategory } from './editorState';
import { ScheduleStep, roiArguments, type RoiEdits } from './ScheduleStep';
import { platformOf, sameSite, settingsOf, stepFlags, type EditedSite } from './site';

interface SiteForm {
  site: EditedSite;
  categories: NewCategory[];
  roi: RoiEdits;
}

const sameSiteForm = (a: SiteForm, b: SiteForm) =>
  sameSite(a.site, b.site) && sameForm([a.categories, a.roi], [b.categories, b.roi]);
import { TranslationsStep } from './TranslationsStep';

const STEP_NAMES = ['Basics', 'Connect', 'Brand & style', 'Schedule & strategy', 'Translations'];

export function SiteEditor({
  initial,
  languages,
  go,
  onClose,
  onSaved,
}: {
  initial: EditedSite;
  languages: readonly { code: string; name: string }[];
  go?: () => void;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useLang();
  // The site, the categories waiting to be made and the return-on-investment edits are one
  // form: what a save has on its way is no unsaved work.
  const [opened] = useState<SiteForm>({ site: initial, categories: [], roi: {} });
  const edited = useForm<SiteForm>(() => Promise.resolve(opened), [initial.id ?? null], {
    name: 'site editor',
    same: sameSiteForm,
    opened,
  });
  const { site, categories, roi } = edited.form ?? { site: initial, categories: [], roi: {} };
  const setSite = (change: (s: EditedSite) => EditedSite) =>
    edited.setForm((f) => ({ ...f, site: change(f.site) }));
  const setCategories = (list: NewCategory[]) =>
    edited.setForm((f) => ({ ...f, categories: list }));
  const setRoi = (edits: RoiEdits) => edited.setForm((f) => ({ ...f, roi: edits }));
  const [step, setStep] = useState(0);
  const [message, setMessage] = useState('');
  const [test, setTest] = useState<ConnectionTest>({
    message: '',
    error: '',
    help: { text: '' },
  });
  const close = edited.guard;
  const flags = stepFlags(site, initial.api_key);
  const flagged = flags.some(Boolean);

  // The test's outcome, failed connections included, is its message; the action adds the
  // busy state and the notice when the core does not answer.
  const testing = useAction(
    (
      platform: string,
      webhookUrl: string,
      apiKey: string,
      custom: Record<string, unknown> | null,
    ) =>
      api
        .testConnectionValues({
          platform,
          webhookUrl,
          apiKey,
          custom,
          siteId: (site.id as Id | undefined) ?? null,
        })
        .then(
          (answer) => {
            const text = typeof answer === 'string' ? answer : '';
            setTest((s) => ({
              ...s,
              message: `✓ ${
                text !== ''
                  ? t('Your API answered: {answer}', { answer: text })
                  : t('Connection OK — the site answered and accepted the secret.')
              }`,
            }));
          },
          (e) => {
            const error = failureText(e);
            let hint = '';
            // The health route's 404: the plug-in is not there at all.
            if (error.includes(' answered 404') && platform === 'wordpress')
              hint = t(
                'WordPress answered 404: the plugin is probably not active, or the address is wrong.',
              );
            else if (/enotfound|dns|resolve|connect/i.test(error))
              hint = t(
                'The server could not be reached. Check the domain and that the site is online.',
              );
            // The probe's fixed refusals are keys of the text tables; other texts stay as they are.
            setTest((s) => ({ ...s, error, message: `✗ ${t(error)}${hint ? ` — ${hint}` : ''}` }));
          },
        ),
    { ...STORES_NOTHING, scope: NO_CHOICE },
  );
  const runTest: Editor['runTest'] = (values) => {
    if (testing.busy) return;
    const platform = values?.platform ?? platformOf(site);
    setTest({ message: t('Testing connection…'), error: '', help: { text: '' } });
    const custom = settingsOf(site).custom;
    void testing.run(
      platform,
      values?.webhookUrl ?? String(site.webhook_url ?? ''),
      values?.apiKey ?? String(site.api_key ?? ''),
      platform === 'custom'
        ? custom !== null && typeof custom === 'object'
          ? (custom as Record<string, unknown>)
          : {}
        : null,
    );
  };

  const editor: Editor = {
    site,
    opened: initial,
    update: (change) => setSite((s) => change(s)),
    setMessage,
    categories,
    setCategories,
    languages,
    go,
    openStep: setStep,
    runTest,
    testing,
    test,
    clearTest: () => setTest((s) => ({ ...s, message: '' })),
    setHelp: (help: Help) => setTest((s) => ({ ...s, help })),
  };

  // The site first; then the categories waiting to be made and the return-on-investment
  // figures, which have a command of their own. A category that fails stays in the list, and
  // the first failure shows beside Save, so Save again makes what is left. A press while one
  // runs is saved after it with what the fields show then; the window closes once the last
  // answered and nothing was typed since.
  const saveLeft = {
    scope: NO_CHOICE,
    what: told('The site {site} was not saved', (site.id as Id | undefined) ?? 'new', {
      site: String(site.name ?? ''),
    }),
    stale: null,
  };
  const save = useAction(
    edited.saving(
      async (sent) => {
        const id = await api.saveSite({ site: sent.site });
        // A second Save after a failure below updates this site instead of adding one.
        setSite((s) => ({ ...s, id }));
        const failed: NewCategory[] = [];
        let failure = '';
        for (const c of sent.categories) {
          try {
            await api.saveCategory({
              category: { site_id: id, name: c.name, description: c.description },
            });
          } catch (e) {
            failed.push(c);
            failure ||= `${c.name}: ${errorText(e)}`;
          }
        }
        edited.setForm((f) => ({
          ...f,
          categories: f.categories.filter(
            (c) => !sent.categories.includes(c) || failed.includes(c),
          ),
        }));
        const roiArgs = roiArguments(sent.site, sent.roi);
        if (roiArgs) {
          await api.analyticsSetRoiConfig({ siteId: id, ...roiArgs });
          edited.setForm((f) => ({ ...f, roi: f.roi === sent.roi ? {} : f.roi }));
        }
        if (failure !== '') throw new Error(failure);
        return id;
      },
      (sent, id) => ({ site: { ...sent.site, id }, categories: [], roi: {} }),
    ),
    // Until it has an id, a second press would add a second site: it is refused in words.
    { ...saveLeft, whileBusy: site.id ? 'queue' : 'refuse' },
  );
  const onSave = useSaveThenClose(save, edited.dirty, onSaved);

  const title = site.id ? t('Edit {name}', { name: site.name ?? '' }) : t('Connect a website');
  const steps = [
    <BasicsStep key="basics" editor={editor} />,
    <ConnectStep key="connect" editor={editor} />,
    <BrandStep key="brand" editor={editor} />,
    <ScheduleStep key="schedule" editor={editor} roi={roi} setRoi={setRoi} />,
    <TranslationsStep key="translations" editor={editor} />,
  ];

  return (
    <Modal title={title} onClose={() => close(onClose)} wide>
      {!site.id && step === 0 && (
        <div className="info-box">
          {t(
            'Setting up a website takes about 5 minutes: 1) basics, 2) connect it, 3) describe your brand, 4) choose a schedule. Not sure what to fill in? In step 3 the AI can ask you a few questions and fill in steps 3 and 4 for you.',
          )}
        </div>
      )}
      <RadixTabs.Root value={String(step)} onValueChange={(v) => setStep(Number(v))}>
        <RadixTabs.List className="tabs" aria-label={title}>
          {STEP_NAMES.map((name, i) => (
            <RadixTabs.Trigger
              key={name}
              value={String(i)}
              className={i === step ? 'tab active' : 'tab'}
            >
              {`${i + 1}. ${t(name)}`}
              {flags[i] ? ' ⚠' : ''}
            </RadixTabs.Trigger>
          ))}
        </RadixTabs.List>
        {message !== '' && (
          <div className={message.startsWith('✗') ? 'notice notice-error' : 'notice notice-ok'}>
            {message}
          </div>
        )}
        {/* Every step stays mounted, so its assistants keep their answers while another
            step is shown. */}
        {steps.map((content, i) => (
          <RadixTabs.Content
            key={STEP_NAMES[i]}
            value={String(i)}
            forceMount
            hidden={i !== step}
            className="editor-step"
          >
            {content}
          </RadixTabs.Content>
        ))}
      </RadixTabs.Root>
      <div className="editor-footer modal-footer">
        <button type="button" className="button" onClick={() => close(onClose)}>
          {t('Cancel')}
        </button>
        <span className="push-right" />
        {step > 0 && (
          <button type="button" className="button" onClick={() => setStep(step - 1)}>
            {t('Back')}
          </button>
        )}
        {step < 4 && (
          <button type="button" className="button" onClick={() => setStep(step + 1)}>
            {t('Next')}
          </button>
        )}
        {flagged && <span className="bad small">{t('Fix the red fields first.')}</span>}
        <ActionNotice action={save} />
        <SaveButton
          action={save}
          disabled={String(site.name ?? '') === '' || flagged}
          onClick={onSave}
        >
          {t('Save')}
        </SaveButton>
      </div>
    </Modal>
  );
}

import type { Action } from '../../frame';
import type { EditedSite } from './site';

export interface NewCategory {
  name: string;
  description: string;
}

// What the steps of the editor share: the site being edited and the editor's own state.
export interface Editor {
  site: EditedSite;
  // The site as the editor opened it (its secrets masked).
  opened: EditedSite;
  update: (change: (site: EditedSite) => EditedSite) => void;
  setMessage: (text: string) => void;
  categories: NewCategory[];
  setCategories: (list: NewCategory[]) => void;
  languages: readonly { code: string; name: string }[];
  go?: () => void;
  openStep: (step: number) => void;
  // Tests the connection with the form's values, or with the values given.
  runTest: (values?: { platform: string; webhookUrl: string; apiKey: string }) => void;
  // The running test: busy, and the notice when the core has not answered.
  testing: Pick<Action<never, unknown>, 'busy' | 'notice'>;
  test: ConnectionTest;
  clearTest: () => void;
  setHelp: (help: Help) => void;
}

export interface ConnectionTest {
  message: string;
  error: string;
  help: Help;
}

export interface Help {
  text: string;
}

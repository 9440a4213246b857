import type { ScreenId } from './sidebarItems';
import type { UpdaterState } from './updater';

// What the frame hands every screen; each screen uses what its part of the app needs.
export interface ScreenProps {
  go: (id: ScreenId) => void;
  openArticle: (id: number) => void;
  // The article the articles screen opens with (none: its list).
  initialArticle: number | null;
  updaterState: UpdaterState;
}

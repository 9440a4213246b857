import { Download } from 'lucide-react';
import { LanguageSwitch, useLang } from '../i18n';
import { sidebarItems, type ScreenId, type SidebarId } from './sidebarItems';
import type { UpdaterState } from './updater';

export function Sidebar({
  current,
  onChoose,
  updaterState,
  onUpdates,
}: {
  current: ScreenId;
  onChoose: (id: SidebarId) => void;
  updaterState: UpdaterState;
  onUpdates: () => void;
}) {
  const { t } = useLang();
  // The logo and the foot stay in place; the entries scroll between them when the window is
  // too low for all of them.
  return (
    <aside className="sidebar">
      <img className="logo" src="/logo.png" alt="Quillory" width={572} height={158} />
      <nav className="nav">
        {sidebarItems.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            data-screen={id}
            className={id === current ? 'nav-item active' : 'nav-item'}
            aria-current={id === current ? 'page' : undefined}
            title={t(label)}
            onClick={() => onChoose(id)}
          >
            <Icon className="nav-icon" size={17} aria-hidden="true" />
            <span className="nav-label">{t(label)}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-foot">
        {updaterState.version && (
          <button type="button" className="update-badge" onClick={onUpdates}>
            <Download className="nav-icon" size={15} aria-hidden="true" />
            {/* Wraps rather than cut: the version is the point of the badge. */}
            <span>
              {t('Update available')}: v{updaterState.version}
            </span>
          </button>
        )}
        <LanguageSwitch />
        <div className="footer-line">Quillory Desktop v0.1</div>
      </div>
    </aside>
  );
}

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
  return (
    <aside className="sidebar">
      <img className="logo" src="/logo.png" alt="Quillory" width={572} height={158} />
      <nav>
        {sidebarItems.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            data-screen={id}
            className={id === current ? 'nav-item active' : 'nav-item'}
            aria-current={id === current ? 'page' : undefined}
            onClick={() => onChoose(id)}
          >
            <Icon size={17} aria-hidden="true" />
            <span>{t(label)}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-foot">
        {updaterState.version && (
          <button type="button" className="update-badge" onClick={onUpdates}>
            <Download size={15} aria-hidden="true" />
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

import * as Menu from '@radix-ui/react-dropdown-menu';
import { Ellipsis } from 'lucide-react';
import { useLang } from '../i18n';

export interface MoreAction {
  label: string;
  onSelect: () => void;
  danger?: boolean;
}

// The "⋯" button for the secondary actions of a header or a row: every action stays, one
// click deeper. `label` names what the actions are about, for a row its title.
export function MoreMenu({
  actions,
  label,
  className,
}: {
  actions: MoreAction[];
  label?: string;
  className?: string;
}) {
  const { t } = useLang();
  if (actions.length === 0) return null;
  const name = label ? `${t('More actions')}: ${label}` : t('More actions');
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger className={`button more-button ${className ?? ''}`} aria-label={name}>
        <Ellipsis size={16} aria-hidden="true" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu" align="end" sideOffset={4} collisionPadding={8}>
          {actions.map((action) => (
            <Menu.Item
              key={action.label}
              className={action.danger ? 'menu-item bad' : 'menu-item'}
              onSelect={action.onSelect}
            >
              {action.label}
            </Menu.Item>
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

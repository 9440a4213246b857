import { useState, type ReactNode } from 'react';
import { useStored } from './form';
import { Loaded } from './layout';
import { Modal, OpenedFrom } from './Modal';

// A window opened on a stored record: it shows at once and says that it loads (or why not,
// with Retry); `children` draw the window from the loaded record. Keyed by the record by the
// caller, it loads once per opening.
export function Opening<T>({
  title,
  wide,
  loader,
  onClose,
  children,
}: {
  title: ReactNode;
  wide?: boolean;
  loader: () => Promise<T>;
  onClose: () => void;
  children: (data: T) => ReactNode;
}) {
  const load = useStored(loader, []);
  const [opener] = useState(() => document.activeElement);
  if (load.status === 'ready' && load.data !== undefined)
    return <OpenedFrom.Provider value={opener}>{children(load.data)}</OpenedFrom.Provider>;
  return (
    <Modal title={title} wide={wide} onClose={onClose}>
      <Loaded load={load} />
    </Modal>
  );
}

import type { ReactNode } from 'react';
import { useStored } from './form';
import { Loaded } from './layout';
import { Modal } from './Modal';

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
  if (load.status === 'ready' && load.data !== undefined) return children(load.data);
  return (
    <Modal title={title} wide={wide} onClose={onClose}>
      <Loaded load={load} />
    </Modal>
  );
}

import { useEffect, useRef } from 'react';

// Whether the component is still shown: answers that arrive after the editor closed are
// dropped.
export function useAlive(): () => boolean {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return () => alive.current;
}

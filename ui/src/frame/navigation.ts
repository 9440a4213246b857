import { createContext, useContext } from 'react';
import type { ScreenId } from './sidebarItems';

// The frame's `go`, for shared parts that lead to another screen (the site picker leads to
// Sites when there is none yet). Outside the frame it goes nowhere.
export const NavigationContext = createContext<(id: ScreenId) => void>(() => {});

export function useGo(): (id: ScreenId) => void {
  return useContext(NavigationContext);
}

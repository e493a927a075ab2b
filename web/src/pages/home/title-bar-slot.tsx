// The right column's title bar holds the detail page's toolbar: the home
// page hands the bar's action slot down, and the detail page renders into it.
import { createContext, useContext, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const TitleBarSlotContext = createContext<HTMLElement | null>(null);

export function TitleBarActions({ children }: { children: ReactNode }) {
  const slot = useContext(TitleBarSlotContext);
  return slot ? createPortal(children, slot) : null;
}

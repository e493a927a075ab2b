// The window's store as features see it. Each feature adds the state of the
// slices it lists in its descriptor by declaration merging:
//
//   declare module '../wiring' {
//     interface WindowState {
//       transfer: TransferState;
//     }
//   }
//
// The store itself is built by the application from the features' slices.
import type { EnhancedStore } from '@reduxjs/toolkit';

export interface WindowState {}

export type WindowStore = EnhancedStore<WindowState>;

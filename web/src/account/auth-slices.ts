// The "auth" and "person" slices: what the pages show of the session. No
// token is put in the store.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { AuthStatus, Identity, Session } from './auth-types';

export interface AuthSliceState {
  status: AuthStatus;
  userId: number | null;
  provider: string | null;
  email: string;
  userName: string | null;
  // The account's reference the pages show as its user id.
  traceId: string;
  identities: Identity[];
}

export interface PersonState {
  email: string;
  id: string;
  name: string;
}

const authInitial: AuthSliceState = { status: 'guest', userId: null, provider: null, email: '', userName: null, traceId: '', identities: [] };
const personInitial: PersonState = { email: '', id: '', name: '' };

export const authSlice = createSlice({
  name: 'auth',
  initialState: authInitial,
  reducers: {
    sessionLoaded: (_s, a: PayloadAction<{ session: Session; identities: Identity[] }>) => ({
      status: 'authenticated' as const,
      userId: a.payload.session.userId,
      provider: a.payload.session.provider,
      email: a.payload.session.email,
      userName: a.payload.session.userName ?? null,
      traceId: a.payload.session.traceId ?? '',
      identities: a.payload.identities,
    }),
    sessionCleared: () => authInitial,
  },
});

export const personSlice = createSlice({
  name: 'person',
  initialState: personInitial,
  reducers: {},
  extraReducers: (b) => {
    b.addCase(authSlice.actions.sessionLoaded, (_s, a) => ({
      email: a.payload.session.email,
      id: String(a.payload.session.userId),
      name: a.payload.session.userName ?? '',
    }));
    b.addCase(authSlice.actions.sessionCleared, () => personInitial);
  },
});

export const { sessionLoaded, sessionCleared } = authSlice.actions;

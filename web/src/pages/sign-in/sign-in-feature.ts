// The sign-in dialog's part in a window: mounted once in the router (it
// shows itself on the login modal controller's requests), with its texts.
import type { FeatureDescriptor } from '../../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';
import { LoginModalHost } from './login-modal';

export const signInFeature: FeatureDescriptor = { name: 'sign-in', locales: { en, zh, ja }, hosts: [LoginModalHost] };

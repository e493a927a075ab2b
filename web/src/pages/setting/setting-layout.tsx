// The settings window's frame: the sidebar in its three groups with the
// account entry below them, and on the right the title bar above the
// settings page of the route. It follows the settings window's navigation
// event, so that opening the settings window again on another page moves
// the open window there.
import {
  AppstoreOutlined,
  FileTextOutlined,
  InfoCircleOutlined,
  MacCommandOutlined,
  RobotOutlined,
  SettingOutlined,
  UserOutlined,
} from '@ant-design/icons';
import { Avatar } from 'antd';
import { useEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { Outlet, useLocation, useNavigate } from 'react-router';
import {
  listenSettingWindowNavigate,
  ROUTE_SETTING,
  ROUTE_SETTING_ABOUT,
  ROUTE_SETTING_AIMODEL,
  ROUTE_SETTING_CALLWORD,
  ROUTE_SETTING_FOUNDATION,
  ROUTE_SETTING_SHORTCUT,
  ROUTE_SETTING_SUBSCRIBE_ACCOUNT,
  ROUTE_SETTING_WHOLE,
  routeWithFocus,
} from '../../navigation';
import { WindowTitleBar } from '../../ui';
import { accountViewOf } from '../../account';
import { useWindowPorts, type WindowState } from '../../wiring';
import './settings.css';
import { SettingsToastProvider } from './settings-parts';

interface NavEntry {
  route: string;
  label: string;
  icon: ReactNode;
}

const GROUPS: ReadonlyArray<{ title: string; entries: readonly NavEntry[] }> = [
  {
    title: 'settingGroupGeneral',
    entries: [
      { route: ROUTE_SETTING_FOUNDATION, label: 'settingNavGeneral', icon: <SettingOutlined /> },
      { route: ROUTE_SETTING_SHORTCUT, label: 'settingNavShortcuts', icon: <MacCommandOutlined /> },
    ],
  },
  {
    title: 'settingGroupRecording',
    entries: [
      { route: ROUTE_SETTING_AIMODEL, label: 'settingNavAiModels', icon: <RobotOutlined /> },
      { route: ROUTE_SETTING_WHOLE, label: 'settingNavWhole', icon: <FileTextOutlined /> },
      { route: ROUTE_SETTING_CALLWORD, label: 'settingNavTemplates', icon: <AppstoreOutlined /> },
    ],
  },
  {
    title: 'settingGroupOther',
    entries: [{ route: ROUTE_SETTING_ABOUT, label: 'settingNavAbout', icon: <InfoCircleOutlined /> }],
  },
];

function AccountEntry({ active }: { active: boolean }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const ports = useWindowPorts();
  const auth = useSelector((s: WindowState) => s.auth);
  const signedIn = auth.status === 'authenticated';
  const name = signedIn ? accountViewOf(auth).userTitle : '';
  return (
    <div className="tv-setting-account">
      <button
        type="button"
        data-testid="setting-account-entry"
        className={'tv-setting-nav tv-setting-account-entry' + (active ? ' active' : '')}
        onClick={() => (signedIn ? navigate(ROUTE_SETTING_SUBSCRIBE_ACCOUNT) : ports.loginModal?.open())}
      >
        <Avatar size={28} icon={<UserOutlined />} style={{ background: signedIn ? '#5742E7' : '#C4C7CF', flexShrink: 0 }} />
        <span className="tv-setting-account-name">{signedIn ? name || t('settingMyAccount') : t('settingSignIn')}</span>
      </button>
    </div>
  );
}

export default function SettingLayout() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  useEffect(() => {
    let stop: (() => void) | undefined;
    let alive = true;
    listenSettingWindowNavigate((options) => {
      navigate(routeWithFocus(options?.route ?? ROUTE_SETTING, options?.focus));
    }).then(
      (s) => (alive ? (stop = s) : s()),
      (e) => console.error('[setting-layout] navigation listener failed:', e),
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [navigate]);
  return (
    <div data-page="setting" className="tv-setting">
      <aside data-region="setting-sidebar" className="tv-setting-sidebar">
        <div className="tv-setting-brand">
          <span className="tv-setting-brand-mark">
            <SettingOutlined />
          </span>
          {t('settingWindowTitle')}
        </div>
        {GROUPS.map((group) => (
          <div key={group.title} className="tv-setting-group">
            <div className="tv-setting-group-title">{t(group.title)}</div>
            {group.entries.map((entry) => (
              <button
                key={entry.route}
                type="button"
                data-nav={entry.route}
                className={'tv-setting-nav' + (pathname.includes(entry.route) ? ' active' : '')}
                aria-current={pathname.includes(entry.route) ? 'page' : undefined}
                onClick={() => navigate(entry.route)}
              >
                {entry.icon}
                {t(entry.label)}
              </button>
            ))}
          </div>
        ))}
        <AccountEntry active={pathname.includes(ROUTE_SETTING_SUBSCRIBE_ACCOUNT)} />
      </aside>
      <main className="tv-setting-main">
        <WindowTitleBar showWindowButtons />
        <div className="tv-setting-scroll" data-region="setting-content">
          <SettingsToastProvider>
            <Outlet />
          </SettingsToastProvider>
        </div>
      </main>
    </div>
  );
}

// The route table. Every page is loaded on demand and shown inside a
// suspense boundary with an empty placeholder.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import {
  ROUTE_HOME,
  ROUTE_HOME_DETAIL,
  ROUTE_HOME_SEARCH,
  ROUTE_MEETING_RECORDER,
  ROUTE_ROOT,
  ROUTE_SETTING,
  ROUTE_SETTING_ABOUT,
  ROUTE_SETTING_AIMODEL,
  ROUTE_SETTING_CALLWORD,
  ROUTE_SETTING_CALLWORD_TEMPLET,
  ROUTE_SETTING_FOUNDATION,
  ROUTE_SETTING_SHORTCUT,
  ROUTE_SETTING_SUBSCRIBE_ACCOUNT,
  ROUTE_SETTING_WHOLE,
} from '../navigation';

const HomePage = lazy(() => import('../pages/home/home-page'));
const FileDetailPage = lazy(() => import('../pages/home/file-detail-page'));
const SearchPage = lazy(() => import('../pages/home/search-page'));
const MeetingRecorderPage = lazy(() => import('../pages/meeting-recorder/meeting-recorder-page'));
const SettingLayout = lazy(() => import('../pages/setting/setting-layout'));
const SettingFoundationPage = lazy(() => import('../pages/setting/foundation-page'));
const SettingShortcutPage = lazy(() => import('../pages/setting/shortcut-page'));
const SettingWholePage = lazy(() => import('../pages/setting/whole-page'));
const SettingAimodelPage = lazy(() => import('../pages/setting/aimodel-page'));
const SettingCallwordPage = lazy(() => import('../pages/setting/callword-page'));
const SettingCallwordTempletPage = lazy(() => import('../pages/setting/callword-templet-page'));
const SettingAccountPage = lazy(() => import('../pages/setting/account-page'));
const SettingAboutPage = lazy(() => import('../pages/setting/about-page'));

const page = (Page: LazyExoticComponent<ComponentType>) => (
  <Suspense fallback={<></>}>
    <Page />
  </Suspense>
);

// The child paths below their parent, without the parent's part.
const below = (parent: string, route: string) => route.slice(parent.length + 1);

export const ROUTES: RouteObject[] = [
  { path: ROUTE_ROOT, element: <Navigate to={ROUTE_HOME_DETAIL} replace /> },
  { path: ROUTE_HOME_SEARCH, element: page(SearchPage) },
  {
    path: ROUTE_HOME,
    element: page(HomePage),
    children: [{ path: below(ROUTE_HOME, ROUTE_HOME_DETAIL) + '/:fileId?', element: page(FileDetailPage) }],
  },
  { path: ROUTE_MEETING_RECORDER, element: page(MeetingRecorderPage) },
  // Before the layout, so that the bare path redirects.
  { path: ROUTE_SETTING, element: <Navigate to={ROUTE_SETTING_FOUNDATION} replace /> },
  {
    path: ROUTE_SETTING,
    element: page(SettingLayout),
    children: [
      { path: below(ROUTE_SETTING, ROUTE_SETTING_FOUNDATION), element: page(SettingFoundationPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_SHORTCUT), element: page(SettingShortcutPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_WHOLE), element: page(SettingWholePage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_AIMODEL), element: page(SettingAimodelPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_CALLWORD), element: page(SettingCallwordPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_CALLWORD_TEMPLET) + '/:id?', element: page(SettingCallwordTempletPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_SUBSCRIBE_ACCOUNT), element: page(SettingAccountPage) },
      { path: below(ROUTE_SETTING, ROUTE_SETTING_ABOUT), element: page(SettingAboutPage) },
    ],
  },
];

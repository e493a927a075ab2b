// The providers around the root, outermost first: translations, styles (high
// hash priority), the store, the UI library's locale and theme, strict mode
// and the error boundary whose fallback is the loading view.
import { StyleProvider } from '@ant-design/cssinjs';
import { ConfigProvider } from 'antd';
import enUS from 'antd/locale/en_US';
import jaJP from 'antd/locale/ja_JP';
import zhCN from 'antd/locale/zh_CN';
import { StrictMode, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { Provider, useSelector } from 'react-redux';
import { selectLanguageType } from '../preferences';
import { getEffectiveInterfaceLanguage, type InterfaceLanguage } from '../settings';
import type { WindowStore } from '../wiring';
import { RootErrorBoundary } from './error-boundary';
import { i18n } from './i18n';

const UI_LOCALES: Record<InterfaceLanguage, typeof enUS> = { zh: zhCN, en: enUS, ja: jaJP };

// The page's own fonts (app.css): the UI library's default list names system
// fonts Linux lacks, and a colour emoji font would then draw its spaces.
const FONT_FAMILY = "'DejaVu Sans', 'WenQuanYi Micro Hei', system-ui, sans-serif, 'Noto Color Emoji'";

export const THEME = {
  token: { colorPrimary: '#5742E7', borderRadius: 4, fontFamily: FONT_FAMILY },
  components: { Progress: { defaultColor: '#5742E7' } },
};

function UiLibrary({ children }: { children: ReactNode }) {
  const languageType = useSelector(selectLanguageType);
  const locale = UI_LOCALES[getEffectiveInterfaceLanguage(languageType).lang];
  return (
    <ConfigProvider locale={locale} theme={THEME} button={{ autoInsertSpace: false }}>
      {children}
    </ConfigProvider>
  );
}

export function AppProviders({
  store,
  onRenderError,
  children,
}: {
  store: WindowStore;
  onRenderError?: (error: unknown) => void;
  children: ReactNode;
}) {
  return (
    <I18nextProvider i18n={i18n}>
      <StyleProvider hashPriority="high">
        <Provider store={store}>
          <UiLibrary>
            <StrictMode>
              <RootErrorBoundary onError={onRenderError}>{children}</RootErrorBoundary>
            </StrictMode>
          </UiLibrary>
        </Provider>
      </StyleProvider>
    </I18nextProvider>
  );
}

// The retranscription dialog's audio-language picker names the languages
// in the interface's language, though the capabilities carry their English
// names.
import { cleanup, render, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { afterEach, describe, expect, it } from 'vitest';
import { languageOptions, type Capabilities } from '../../../transcription';
import { RetranscribeDialog } from './retranscribe-dialog';

const capabilities: Capabilities = {
  local: { available: true, models: [{ id: 'ggml-small', label: 'Small', source: 'download' }], languages: languageOptions('en') },
  cloud: { available: true, models: [], languages: languageOptions('en') },
};

function renderDialog(lng: string) {
  const i18n = i18next.createInstance();
  void i18n.use(initReactI18next).init({ resources: {}, lng, fallbackLng: 'en', initAsync: false });
  return render(
    <I18nextProvider i18n={i18n}>
      <RetranscribeDialog
        open
        mode="local"
        params={{ mode: 'local', languageMode: 'manual', language: 'en', model: 'ggml-small' }}
        loadCapabilities={async () => capabilities}
        summaryRunning={false}
        onCancel={() => {}}
        onConfirm={() => {}}
      />
    </I18nextProvider>,
  );
}

// The language picker is the dialog's last select (the model's comes first).
const languagePicker = () => [...document.querySelectorAll('.ant-modal .ant-select')].at(-1)!;
const shownLanguage = () => languagePicker().querySelector('.ant-select-content, .ant-select-selection-item')?.textContent;

describe('the retranscription dialog\u2019s audio language', () => {
  afterEach(cleanup);

  it.each([
    ['zh', '\u82f1\u8bed'],
    ['ja', '\u82f1\u8a9e'],
    ['en', 'English'],
  ])('in %s names the chosen language in that language', async (lng, english) => {
    renderDialog(lng);
    await waitFor(() => expect(shownLanguage()).toBe(english));
  });
});

// The markdown editor alone, with the viewer of the same text beside it.
// The test drives it through window.__markdown: the texts the editor emitted,
// the links it reported, and a way to hand it a new value from outside.
import i18next from 'i18next';
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { MarkdownEditor, MarkdownViewer, markdownFeature, type MarkdownLinkClick } from '../../src/markdown';

const params = new URLSearchParams(location.search);
const maxLength = params.has('maxLength') ? Number(params.get('maxLength')) : undefined;
const initial = params.get('value') ?? '';
// "start" or "end": a custom toolbar action there that inserts a seek link.
const actions = params.get('actions') as 'start' | 'end' | null;

const harness = {
  emitted: [] as string[],
  clicks: [] as MarkdownLinkClick[],
  viewerClicks: [] as MarkdownLinkClick[],
  setValue: (_value: string) => {},
};
(window as any).__markdown = harness;

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  resources: { en: { translation: markdownFeature.locales!.en } },
  lng: 'en',
  interpolation: { escapeValue: false },
  initAsync: false,
});

function Page() {
  const [value, setValue] = useState(initial);
  useEffect(() => {
    harness.setValue = setValue;
  }, []);
  return (
    <>
      <div data-testid="editor">
        <MarkdownEditor
          value={value}
          maxLength={maxLength}
          onChange={(next) => {
            harness.emitted.push(next);
            setValue(next);
          }}
          onLinkClick={(link) => harness.clicks.push(link)}
          {...(actions
            ? {
                toolbarActionsPlacement: actions,
                toolbarActions: [
                  {
                    key: 'anchor',
                    title: 'Insert time anchor',
                    icon: <span>T</span>,
                    onSelect: (_editor, helpers) => helpers.insertLink({ href: 'tavro://audio/seek?fileId=7&t=42', text: '00:42' }),
                  },
                ],
              }
            : {})}
        />
      </div>
      <div data-testid="viewer">
        <MarkdownViewer value={value} onLinkClick={(link) => harness.viewerClicks.push(link)} />
      </div>
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <I18nextProvider i18n={i18n}>
    <Page />
  </I18nextProvider>,
);

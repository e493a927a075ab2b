// The export dialog alone over an export service that the test steers
// through window.__export: its next answer, the availability it reports, and
// the calls it received.
import i18next from 'i18next';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { ExportDialog, exportFeature, type ExportService } from '../../src/export';
import { WindowPortsProvider } from '../../src/wiring';

const params = new URLSearchParams(location.search);
const harness = {
  next: 'completed' as 'completed' | 'cancelled' | 'fail',
  availability: { transcript: true, summary: true, audio: true, ...Object.fromEntries(params.getAll('unavailable').map((k) => [k, false])) },
  calls: [] as unknown[],
  closed: 0,
};
(window as any).__export = harness;

const exportService: ExportService = {
  exportFile: async (input) => {
    harness.calls.push(input);
    if (harness.next === 'fail') throw new Error('disk full');
    return { status: harness.next };
  },
  loadExportAvailability: async () => harness.availability,
};

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  resources: { en: { translation: exportFeature.locales!.en } },
  lng: 'en',
  interpolation: { escapeValue: false },
  initAsync: false,
});

const file = {
  fileId: 7, title: 'Weekly sync.m4a', url: 'audio/7.m4a', size: 1536, duration: 3725, transcriptChars: 10, summaryChars: 0,
};

function Page() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button data-testid="reopen" onClick={() => setOpen(true)}>reopen</button>
      <ExportDialog
        open={open}
        file={file}
        initialKind={params.get('kind') === 'summary' ? 'summary' : 'transcript'}
        onClose={() => {
          harness.closed += 1;
          setOpen(false);
        }}
      />
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <I18nextProvider i18n={i18n}>
    <WindowPortsProvider ports={{ exportService }}>
      <Page />
    </WindowPortsProvider>
  </I18nextProvider>,
);

// The home (library) page's frame: the library column with the recorder
// bar at its foot (the Record button and the Add menu), and on the right
// the title bar above the detail route. The recorder's panel, the phone
// dialog and the import's settings question open over it.
import { PlusOutlined } from '@ant-design/icons';
import { Button, Dropdown, message } from 'antd';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Outlet, useNavigate } from 'react-router';
import type { SettingsAnswer, SettingsQuestion } from '../../audio-import';
import { ROUTE_HOME_DETAIL } from '../../navigation';
import { ReceiveDialog } from '../../phone-transfer';
import { RecordButton, RecorderPanel, RecorderPanelHost } from '../../recorder';
import { WindowTitleBar } from '../../ui';
import { useWindowPorts } from '../../wiring';
import { ImportSettingsDialog } from './import-settings-dialog';
import { LibraryColumn } from './library-column';
import { TitleBarSlotContext } from './title-bar-slot';

export default function HomePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { recorderPanel, importEntry, phoneReceive } = useWindowPorts();
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  const [receiveOpen, setReceiveOpen] = useState(false);
  const [toast, toastHolder] = message.useMessage();
  const openFile = useMemo(() => (fileId: number) => navigate(`${ROUTE_HOME_DETAIL}/${fileId}`), [navigate]);
  // The import's settings question: open while its answer is awaited.
  const [question, setQuestion] = useState<SettingsQuestion | undefined>();
  const answer = useRef<((a: SettingsAnswer | undefined) => void) | undefined>(undefined);
  const settle = (a: SettingsAnswer | undefined) => {
    const done = answer.current;
    answer.current = undefined;
    setQuestion(undefined);
    done?.(a);
  };
  useEffect(() => {
    const promptForSettings = (q: SettingsQuestion) =>
      new Promise<SettingsAnswer | undefined>((resolve) => {
        answer.current?.(undefined);
        answer.current = resolve;
        setQuestion(q);
      });
    return importEntry?.attach({ toast: (kind, key) => void toast[kind](t(key)), openFile, promptForSettings });
  }, [importEntry, toast, t, openFile]);
  // A page that goes away closes its question: nothing is imported.
  useEffect(
    () => () => {
      answer.current?.(undefined);
      answer.current = undefined;
    },
    [],
  );
  const addMenu = [
    { key: 'import', label: t('importFile'), onClick: () => void importEntry?.pickAndImport() },
    { key: 'appAudio', label: t('recorderCaptureAppAudio'), onClick: () => void recorderPanel?.captureAppAudio() },
    { key: 'mobile', label: t('importFromMobile'), onClick: () => setReceiveOpen(true) },
  ];
  return (
    <div data-page="home" style={{ display: 'flex', height: '100vh' }}>
      {toastHolder}
      <aside data-region="library" className="library-column">
        <LibraryColumn />
        {recorderPanel && (
          <div data-region="recorder-bar" style={{ display: 'flex', gap: 10, padding: 16 }}>
            <RecordButton controller={recorderPanel} />
            <Dropdown menu={{ items: addMenu }} trigger={['click']} placement="topRight">
              <Button shape="circle" size="large" icon={<PlusOutlined />} aria-label={t('recorderAddMenu')} data-control="add-menu" />
            </Dropdown>
          </div>
        )}
      </aside>
      <main style={{ flex: 1, display: 'flex', flexDirection: 'column', minWidth: 0, background: '#FFFFFF' }}>
        <WindowTitleBar showWindowButtons actions={<div ref={setSlot} style={{ display: 'flex', alignItems: 'center', gap: 8 }} />} />
        <div style={{ flex: 1, display: 'flex', flexDirection: 'column', minHeight: 0 }}>
          <TitleBarSlotContext.Provider value={slot}>
            <Outlet />
          </TitleBarSlotContext.Provider>
        </div>
      </main>
      {recorderPanel && (
        <>
          <RecorderPanelHost controller={recorderPanel} />
          <RecorderPanel controller={recorderPanel} onOpenFile={openFile} />
        </>
      )}
      {question && <ImportSettingsDialog question={question} onAnswer={settle} />}
      {phoneReceive && <ReceiveDialog session={phoneReceive} open={receiveOpen} onClose={() => setReceiveOpen(false)} />}
    </div>
  );
}

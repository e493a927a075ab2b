// The "Receive File" dialog: how to send from the phone, the receiver's
// status, and a restart while it is stopped. It cannot be dismissed by its
// mask or Escape; the receiver runs exactly while it is open.
import { LoadingOutlined, WifiOutlined } from '@ant-design/icons';
import { Modal, Tag, message } from 'antd';
import { useEffect, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { ReceiveSession } from './receive-session';

export function ReceiveDialog({ session, open, onClose }: { session: ReceiveSession; open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [toast, toastHolder] = message.useMessage();
  const view = useSyncExternalStore(session.subscribe, session.getSnapshot);
  useEffect(() => {
    if (!open) return;
    session.openDialog({
      fileCreated: () => void toast.success(t('desktopReceiveFileCreated')),
      fileFailed: () => void toast.error(t('desktopReceiveFileCreateFailed')),
    });
    return () => void session.closeDialog();
  }, [open, session, t, toast]);
  const s = view.status;
  const started = s.serviceStatus === 'started';
  const pill =
    s.serviceStatus === 'started' ? (
      <Tag color="green">{t('receiveServiceStarted')}</Tag>
    ) : s.serviceStatus === 'starting' ? (
      <Tag color="blue">{t('receiveServiceStarting')}</Tag>
    ) : (
      <Tag>{t('receiveServiceStopped')}</Tag>
    );
  return (
    <>
      {toastHolder}
      <Modal open={open} width={470} centered title={t('receiveFileTitle')} footer={null} maskClosable={false} keyboard={false} onCancel={onClose} destroyOnHidden>
        <div data-region="receive-dialog" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <ol style={{ paddingLeft: 20, margin: 0, lineHeight: 1.7 }}>
            <li>{t('receiveHintWifi')}</li>
            <li>{t('receiveHintShare')}</li>
          </ol>
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }} data-region="receive-status" data-status={s.serviceStatus}>
            {pill}
            {s.serviceStatus === 'stopped' && (
              <a data-control="receive-restart" onClick={() => !view.busy && void session.restart()}>
                {t('receiveRestartService')}
              </a>
            )}
          </div>
          {s.lastError ? <div style={{ color: '#F04438' }}>{t('receiveStartFailed')}</div> : null}
          <div style={{ display: 'flex', alignItems: 'center', gap: 10, color: '#4B4B57' }}>
            {started ? <LoadingOutlined style={{ color: '#5742E7' }} /> : <WifiOutlined style={{ color: '#B8B8C7' }} />}
            {started && (
              <span data-region="receive-line">
                {s.receiving
                  ? t('receiveTransferring')
                  : s.connectedDeviceCount > 0
                    ? t('receiveConnectedDevices', { count: s.connectedDeviceCount })
                    : t('receiveWaiting')}
              </span>
            )}
          </div>
        </div>
      </Modal>
    </>
  );
}

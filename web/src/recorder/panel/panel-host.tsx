// The recorder's background listeners of the home page, with the notices
// and questions they raise shown through the UI library.
import { Modal, message } from 'antd';
import { useEffect, useMemo } from 'react';
import type { PanelUi, RecorderPanelController } from './panel-controller';

export function RecorderPanelHost({ controller }: { controller: RecorderPanelController }) {
  const [modal, modalHolder] = Modal.useModal();
  const [toast, toastHolder] = message.useMessage();
  const ui = useMemo<PanelUi>(
    () => ({
      info: (content, okText) => void modal.info({ content, okText, centered: true }),
      warning: (content) => void toast.warning(content),
      success: (content) => void toast.success(content),
      error: (content) => void toast.error(content),
      confirm: ({ title, content, okText, cancelText }) =>
        new Promise<boolean>((resolve) => {
          modal.confirm({ title, content, okText, cancelText, centered: true, width: 420, zIndex: 1100, onOk: () => resolve(true), onCancel: () => resolve(false) });
        }),
    }),
    [modal, toast],
  );
  useEffect(() => controller.mount(ui), [controller, ui]);
  return (
    <>
      {modalHolder}
      {toastHolder}
    </>
  );
}

// The failure toasts of the window: an error toast for each new failure
// fact of the file the user is viewing.
import { message as antdMessage } from 'antd';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useWindowPorts } from '../wiring';
import { ShownFacts, toastOf } from './failure-facts';

export function FailureToastHost() {
  const { aiFailureFacts } = useWindowPorts();
  const [message, holder] = antdMessage.useMessage();
  const { t } = useTranslation();
  const shown = useRef(new ShownFacts());
  useEffect(() => {
    if (!aiFailureFacts) return undefined;
    return aiFailureFacts.subscribe((fact) => {
      if (!shown.current.take(fact, aiFailureFacts.viewedFileId())) return;
      const toast = toastOf(fact);
      void message.error({ key: toast.key, content: t(toast.textKey) });
    });
  }, [aiFailureFacts, message, t]);
  return holder;
}

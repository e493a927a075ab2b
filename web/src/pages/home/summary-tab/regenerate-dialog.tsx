// "Generate AI Summary Again": the mode (on-device only on macOS; here it
// copies the download link) and the template; confirming starts a summary.
import { Alert, Button, Modal, Segmented, Select } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SummaryTemplate as SummaryTemplateView } from '../../../summary';

export interface RegenerateDialogProps {
  open: boolean;
  mode: 'local' | 'cloud';
  templateId?: number;
  templates: readonly SummaryTemplateView[];
  defaultTemplateId?: number;
  titleOf(template: SummaryTemplateView): string;
  onCopyMacLink(): void;
  onCancel(): void;
  onConfirm(choice: { mode: 'cloud'; templateId: number }): Promise<boolean>;
}

export function RegenerateDialog(props: RegenerateDialogProps) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<'local' | 'cloud'>('cloud');
  const [templateId, setTemplateId] = useState<number | undefined>();
  const [notice, setNotice] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  // Once per opening: a template no longer visible gives way to the default, or to none.
  useEffect(() => {
    if (!props.open) return;
    setMode(props.mode === 'local' ? 'local' : 'cloud');
    const visible = (id?: number) => id !== undefined && props.templates.some((tpl) => tpl.id === id);
    if (props.templateId === undefined || visible(props.templateId)) {
      setTemplateId(props.templateId);
      setNotice(undefined);
    } else if (visible(props.defaultTemplateId)) {
      setTemplateId(props.defaultTemplateId);
      setNotice(t('summaryTemplateSwitchedDefault'));
    } else {
      setTemplateId(undefined);
      setNotice(t('summaryTemplateSelectAgain'));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.open]);

  const localChosen = mode === 'local';
  const confirm = async () => {
    if (localChosen) return props.onCopyMacLink();
    if (templateId === undefined) return;
    setBusy(true);
    try {
      await props.onConfirm({ mode: 'cloud', templateId });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open={props.open}
      title={t('summaryRegenerateTitle')}
      width={470}
      onCancel={props.onCancel}
      footer={[
        <Button key="cancel" onClick={props.onCancel}>{t('transcriptCancel')}</Button>,
        <Button key="ok" type="primary" loading={busy} disabled={!localChosen && templateId === undefined} onClick={() => void confirm()} data-control="regenerate-confirm">
          {localChosen ? t('summaryGetMacMode') : t('transcriptConfirm')}
        </Button>,
      ]}
    >
      <div className="detail-dialog-section" data-testid="regenerate-dialog">
        <div className="detail-dialog-heading">{t('transcriptModelSettings')}</div>
        <Segmented
          block
          value={mode}
          onChange={(v) => {
            // On-device summaries need the Mac app: the choice hands out its link.
            if (v === 'local') props.onCopyMacLink();
            else setMode('cloud');
          }}
          options={[
            { value: 'local', label: <span>{t('transcriptOnDevice')} <span className="detail-tag">{t('summaryMacOnly')}</span></span>, disabled: false },
            { value: 'cloud', label: t('transcriptCloudAi') },
          ]}
        />
        <Alert type="info" showIcon message={localChosen ? t('summaryLocalUnsupported') : t('summaryCloudHint')} />
        <div className="detail-dialog-heading">{t('summaryTemplateSettings')}</div>
        <div className="detail-dialog-row">
          <span>{t('summaryTemplates')}</span>
          <Select
            style={{ width: 240 }}
            value={templateId}
            placeholder={t('summaryTemplatePlaceholder')}
            onChange={(v) => {
              setTemplateId(v);
              setNotice(undefined);
            }}
            options={props.templates.map((tpl) => ({ value: tpl.id, label: props.titleOf(tpl) }))}
            data-testid="regenerate-template"
          />
        </div>
        {notice && <div className="detail-hint" data-testid="regenerate-notice">{notice}</div>}
      </div>
    </Modal>
  );
}

// The export dialog: what to export (transcript, summary, audio) and how,
// the proposed file name, and the button that runs the export. Every
// opening starts afresh from the opener's kind; until the real availability
// arrives, it is estimated from the list item.
import { AudioOutlined, FileTextOutlined, FormOutlined } from '@ant-design/icons';
import { Button, message as antdMessage, Modal, Radio, Switch, Tag } from 'antd';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useWindowPorts } from '../wiring';
import { formatClock } from './content';
import './export.css';
import type { ExportAvailability, ExportOptions } from './export-service';
import { buildExportFileName, extensionOf } from './file-name';

type Kind = 'transcript' | 'summary' | 'audio';
type TranscriptFormat = 'docx' | 'txt';
type SummaryFormat = 'docx' | 'txt' | 'md';

export interface ExportDialogFile {
  fileId: number;
  title: string;
  url: string;
  size: number;
  duration: number;
  transcriptChars: number;
  summaryChars: number;
}

export interface ExportDialogProps {
  open: boolean;
  file: ExportDialogFile;
  // The summary tab opens it on "AI Summary"; every other opener on "Transcript".
  initialKind?: 'transcript' | 'summary';
  onClose(): void;
}

const KIB = 1024;
const MIB = 1024 * 1024;

/** Below 1 MiB in KB, else in MB, one decimal each. */
export function formatSize(bytes: number): string {
  return bytes < MIB ? `${(bytes / KIB).toFixed(1)} KB` : `${(bytes / MIB).toFixed(1)} MB`;
}

// One of the three large choices: its icon above its name.
const kindLabel = (icon: ReactNode, label: string) => (
  <span className="export-kind">
    <span className="export-kind-icon">{icon}</span>
    <span>{label}</span>
  </span>
);

const estimateOf = (file: ExportDialogFile): ExportAvailability => ({
  audio: file.url.trim() !== '',
  transcript: file.transcriptChars > 0,
  summary: file.summaryChars > 0,
});

function proposedName(title: string, extension: string, exportType: Kind, language: string): string {
  try {
    return buildExportFileName({ title, extension, exportType, language });
  } catch {
    return '';
  }
}

export function ExportDialog({ open, file, initialKind = 'transcript', onClose }: ExportDialogProps) {
  const { t, i18n } = useTranslation();
  const [message, messageHolder] = antdMessage.useMessage();
  const { exportService } = useWindowPorts();
  const [kind, setKind] = useState<Kind>(initialKind);
  const [showSpeaker, setShowSpeaker] = useState(true);
  const [showTimeline, setShowTimeline] = useState(true);
  const [mergeSegments, setMergeSegments] = useState(false);
  const [transcriptFormat, setTranscriptFormat] = useState<TranscriptFormat>('docx');
  const [summaryFormat, setSummaryFormat] = useState<SummaryFormat>('docx');
  const [availability, setAvailability] = useState<ExportAvailability>(() => estimateOf(file));
  const [loading, setLoading] = useState(false);
  const [exporting, setExporting] = useState(false);
  const language = i18n.language;

  useEffect(() => {
    if (!open) return;
    setKind(initialKind);
    setShowSpeaker(true);
    setShowTimeline(true);
    setMergeSegments(false);
    setTranscriptFormat('docx');
    setSummaryFormat('docx');
    setAvailability(estimateOf(file));
    if (!exportService) return;
    let current = true;
    setLoading(true);
    exportService
      .loadExportAvailability(file.fileId)
      .then((real) => current && setAvailability(real))
      .catch(() => {})
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
    // A new opening, or another file, starts afresh.
  }, [open, file.fileId, initialKind]);

  const audioExtension = extensionOf(file.url) ?? extensionOf(file.title) ?? 'wav';

  const run = async () => {
    if (!availability[kind] || !exportService) {
      void message.warning(t('exportUnavailable'));
      return;
    }
    const options: ExportOptions =
      kind === 'transcript'
        ? { exportType: 'transcript', format: transcriptFormat, showSpeaker, showTimeline, mergeSegments }
        : kind === 'summary'
          ? { exportType: 'summary', format: summaryFormat }
          : { exportType: 'audio', format: audioExtension };
    setExporting(true);
    try {
      const result = await exportService.exportFile({ fileId: file.fileId, language, options });
      if (result.status === 'completed') onClose();
    } catch {
      void message.error(t('exportFailed'));
    } finally {
      setExporting(false);
    }
  };

  const switchRow = (label: string, checked: boolean, onChange: (v: boolean) => void, disabled = false) => (
    <div className="export-row">
      <span>{label}</span>
      <Switch checked={checked} onChange={onChange} disabled={disabled} aria-label={label} />
    </div>
  );

  const summaryName = proposedName(file.title, summaryFormat, 'summary', language);
  return (
    <Modal
      open={open}
      title={t('exportTitle')}
      width={470}
      onCancel={onClose}
      destroyOnHidden
      footer={
        <Button type="primary" block loading={exporting} disabled={loading || exporting || !availability[kind]} onClick={run}>
          {t('exportFileButton')}
        </Button>
      }
    >
      {messageHolder}
      <div data-testid="export-dialog">
        <Radio.Group
          className="export-kinds"
          value={kind}
          onChange={(e) => setKind(e.target.value as Kind)}
          optionType="button"
          buttonStyle="solid"
          block
          options={[
            { value: 'transcript', label: kindLabel(<FileTextOutlined />, t('exportKindTranscript')) },
            { value: 'summary', label: kindLabel(<FormOutlined />, t('exportKindSummary')) },
            { value: 'audio', label: kindLabel(<AudioOutlined />, t('exportKindAudio')) },
          ]}
        />
        {kind === 'transcript' && (
          <div className="export-section">
            {switchRow(t('exportSpeaker'), showSpeaker, setShowSpeaker, mergeSegments)}
            {switchRow(t('exportShowTimeline'), showTimeline, setShowTimeline, mergeSegments)}
            {switchRow(t('exportContinuousText'), mergeSegments, (on) => {
              setMergeSegments(on);
              if (on) {
                setShowSpeaker(false);
                setShowTimeline(false);
              }
            })}
            <div className="export-label">{t('exportFileFormat')}</div>
            <Radio.Group
              value={transcriptFormat}
              onChange={(e) => setTranscriptFormat(e.target.value as TranscriptFormat)}
              options={[
                { value: 'docx', label: t('exportFormatWord') },
                { value: 'txt', label: t('exportFormatText') },
              ]}
            />
          </div>
        )}
        {kind === 'summary' && (
          <div className="export-section">
            <div className="export-label">{t('exportFileFormat')}</div>
            <Radio.Group
              value={summaryFormat}
              onChange={(e) => setSummaryFormat(e.target.value as SummaryFormat)}
              options={[
                { value: 'docx', label: t('exportFormatWord') },
                { value: 'txt', label: t('exportFormatText') },
                { value: 'md', label: t('exportFormatMarkdown') },
              ]}
            />
            <div className="export-preview" data-testid="export-preview">
              <Tag>{summaryFormat === 'docx' ? t('exportBadgeWord') : summaryFormat.toUpperCase()}</Tag>
              <span data-testid="export-file-name">{summaryName}</span>
            </div>
          </div>
        )}
        {kind === 'audio' && (
          <div className="export-section">
            <div data-testid="export-file-name">{proposedName(file.title, audioExtension, 'audio', language)}</div>
            <div className="export-wave" />
            <div data-testid="export-audio-info">{`${formatSize(file.size)} · ${formatClock(file.duration)}`}</div>
          </div>
        )}
      </div>
    </Modal>
  );
}

// The "AI Summary" tab: the file's summary rendered (or edited), its
// template and mode, starting and regenerating it, the time anchors into
// the recording, and the in-page search over the rendered text.
import { ClockCircleOutlined, DownOutlined, FileTextOutlined } from '@ant-design/icons';
import { Button, Dropdown, message, Spin } from 'antd';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import {
  copyText,
  markMatches,
  modeInUse,
  RUNNING_TRANSCRIPTION,
  showCurrentMark,
  summaryStartable,
  summaryStatusOf,
  templateInUse,
  type OnboardingStep,
} from '../../../detail-view';
import { formatClock } from '../../../export';
import { pointingHandImage as pointingHand } from '../../../library-view';
import { MarkdownEditor, MarkdownViewer, type EditorToolbarAction } from '../../../markdown';
import { openSettingWindow, ROUTE_SETTING_CALLWORD, ROUTE_SETTING_WHOLE } from '../../../navigation';
import { seekLinkOf, usePlaybackController } from '../../../playback';
import type { FileListItem, GuideState } from '../../../readmodels';
import { listenSummarySettingsChanged, onStorageChange, readSummarySettings, type SummarySettings } from '../../../settings';
import { useWindowPorts, type WindowState } from '../../../wiring';
import type { DetailSearch } from '../detail-toolbar';
import { titleIn, type SummaryFileParams, type SummaryResult, type SummaryTemplate } from '../../../summary';
import { guideActionsOf, loginModalOf, summaryStarterOf, summaryTabPortOf } from '../detail-ports';
import { RegenerateDialog } from './regenerate-dialog';

export interface SummaryTabHandle {
  saveDraft(): Promise<boolean>;
  captureScroll(): void;
  restoreScroll(): void;
}

export interface SummaryTabProps {
  item: FileListItem;
  active: boolean;
  editing: boolean;
  search?: DetailSearch;
  onMatchCount?(count: number): void;
  onInfo(info: { searchable: boolean; editable: boolean }): void;
  step?: OnboardingStep;
  onGuideStarting(on: boolean): void;
  onGuideState(state: GuideState): void;
  regenerateAsk: number;
  onLink(href: string): void;
  // The page's save of edit mode; true when it may leave edit mode.
  saveEdits(): Promise<boolean>;
  templateSlotId: string;
  onAskRetranscribe(): void;
}

// This build runs on Linux, which takes the Windows side: no on-device summaries.
const PLATFORM = 'windows' as const;
const GUIDE_PAUSE_MS = 2000;
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

function useSummarySettings(): SummarySettings {
  const [settings, setSettings] = useState(readSummarySettings);
  useEffect(() => {
    const reread = () => setSettings(readSummarySettings());
    const stopLocal = listenSummarySettingsChanged(reread);
    const stopOther = onStorageChange(reread);
    return () => {
      stopLocal();
      stopOther();
    };
  }, []);
  return settings;
}

export const SummaryTab = forwardRef<SummaryTabHandle, SummaryTabProps>(function SummaryTab(props, ref) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const { item } = props;
  const fileId = item.file.id;
  const ports = useWindowPorts();
  const port = summaryTabPortOf(ports);
  const controller = usePlaybackController();
  const [toast, toastHolder] = message.useMessage();
  const auth = useSelector((s: WindowState) => s.auth.status);
  const task = useSelector((s: WindowState) => s.summary.taskByFileId[fileId]);
  const storeRequest = useSelector((s: WindowState) => s.summary.requestByFileId[fileId]);
  const settings = useSummarySettings();

  const [detail, setDetail] = useState<SummaryResult | undefined>();
  const [detailLoading, setDetailLoading] = useState(true);
  const [fileParams, setFileParams] = useState<SummaryFileParams | undefined>();
  const templates = useSelector((s: WindowState) => s.summary.templates.templates);
  const [request, setRequest] = useState<{ loading: boolean; scope?: string; error?: string }>({ loading: false });
  const [chosenMode, setChosenMode] = useState<'local' | 'cloud' | undefined>();
  const [chosenTemplate, setChosenTemplate] = useState<number | undefined>();
  const [lastFailure, setLastFailure] = useState<string | undefined>();
  const [busyTask, setBusyTask] = useState(false);
  const [guideStarting, setGuideStarting] = useState(false);
  const version = item.summary.version;

  useEffect(() => {
    if (!port) {
      setDetailLoading(false);
      return;
    }
    let alive = true;
    port.loadSummaryDetail(fileId).then(
      (d) => {
        if (!alive) return;
        setDetail(d);
        setDetailLoading(false);
      },
      (e: unknown) => {
        if (!alive) return;
        setDetailLoading(false);
        setRequest({ loading: false, error: e instanceof Error ? e.message : String(e) });
      },
    );
    return () => {
      alive = false;
    };
  }, [port, fileId, version]);
  useEffect(() => {
    if (!port) return;
    let alive = true;
    port.getFileSummaryParams(fileId).then((p) => alive && setFileParams(p), () => {});
    return () => {
      alive = false;
    };
  }, [port, fileId, version, task?.status]);
  // A task that appeared in the store ends the page's own busy state.
  useEffect(() => {
    if (task?.status) setBusyTask(false);
  }, [task?.status]);

  const text = detail?.summaryText ?? '';
  const template = templateInUse([chosenTemplate, fileParams?.templateId, task?.templateId, detail?.templateId], templates, settings.defaultTemplateId ?? undefined);
  const titleOf = (tpl: SummaryTemplate) => titleIn(tpl, language);
  const templateTitle = template ? titleOf(template) : detail?.promptTitle || t('summarySelectTemplate');
  const onboarding = props.step !== undefined && props.step !== 'completed';
  const mode = onboarding ? 'cloud' : modeInUse([chosenMode, fileParams?.mode, task?.mode, detail?.mode, settings.defaultMode]);
  const transcriptionRunning = RUNNING_TRANSCRIPTION.has(item.transcription.status);
  const viewStatus =
    task?.status === 'queued' || task?.status === 'summarizing'
      ? task.status
      : item.summary.charCount > 0
        ? 'populated'
        : (task?.status ?? (item.summary.status === 'queued' ? 'queued' : item.summary.status === 'processing' ? 'summarizing' : 'idle'));
  const status = summaryStatusOf({
    hasFile: true,
    detailLoading,
    step: props.step,
    guideStarting,
    request: request.loading || request.error ? request : storeRequest,
    viewStatus,
    itemStatus: item.summary.status,
    busy: busyTask,
    text,
    auth,
    lastFailure,
    mode,
    platform: PLATFORM,
    transcriptionRunning,
    transcriptAvailable: item.transcription.charCount > 0,
    autoSummary: settings.autoSummaryEnabled,
  });
  const summaryRunning = status === 'processing';
  const startDisabled = onboarding || summaryRunning || transcriptionRunning;

  const editable = status === 'completed' && text.trim() !== '';
  const searchable = editable && !props.editing;
  useEffect(() => props.onInfo({ searchable, editable }), [searchable, editable]);

  const copyMacLink = async () => {
    const ok = await copyText(ports.macDownloadLink?.() ?? '');
    if (ok) toast.success(t('summaryLinkCopied'));
    else toast.error(t('summaryLinkCopyFailed'));
  };

  /** Starts a summary with the page's choice; the reason when it did not. */
  const startSummary = async (choice: { mode?: 'local' | 'cloud'; templateId?: number; trigger?: string }): Promise<boolean> => {
    if (transcriptionRunning) {
      toast.warning(t('summaryTranscriptionRunning'));
      return false;
    }
    const templateId = choice.templateId ?? template?.id;
    const useMode = choice.mode ?? mode;
    if (templateId === undefined) {
      setLastFailure('noAvailableTemplate');
      return false;
    }
    const trigger = choice.trigger ?? (text.trim() ? 'regenerate' : 'manual');
    if (auth !== 'authenticated') {
      setLastFailure('loginRequired');
      loginModalOf(ports)?.open({ summaryContinuation: { fileId, mode: useMode, selectedTemplateId: templateId, triggerSource: trigger } });
      return false;
    }
    const start = summaryStarterOf(ports, () => language);
    if (!port || !start) return false;
    setRequest({ loading: true, scope: 'summarize' });
    try {
      await port.saveFileSummaryParams({ fileId, params: { mode: useMode, templateId } });
      const reply = await start({ fileId, mode: useMode, selectedTemplateId: templateId, triggerSource: trigger });
      if (reply.ok) {
        setBusyTask(true);
        setLastFailure(undefined);
        return true;
      }
      setLastFailure(reply.reason);
      if ((reply.reason as string) === 'loginRequired') loginModalOf(ports)?.open({ summaryContinuation: { fileId, mode: useMode, selectedTemplateId: templateId, triggerSource: trigger } });
      else if (reply.reason === 'modeUnavailable') toast.warning(t('summaryModelMissing'));
      return false;
    } catch {
      setLastFailure('runtimeError');
      return false;
    } finally {
      setRequest({ loading: false });
    }
  };

  const [dialog, setDialog] = useState<{ mode: 'local' | 'cloud'; trigger?: string } | undefined>();
  useEffect(() => {
    if (props.regenerateAsk > 0) setDialog({ mode, trigger: 'regenerate' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.regenerateAsk]);

  const summarizeNow = async () => {
    if (props.editing && !(await props.saveEdits())) return;
    if (!template) {
      setDialog({ mode });
      return;
    }
    await startSummary({ trigger: 'manual' });
  };

  const chooseTemplate = async (id: number) => {
    if (id === template?.id) return;
    setChosenTemplate(id);
    if (!startDisabled && summaryStartable(status)) {
      await startSummary({ templateId: id, trigger: 'templateSwitch' });
      return;
    }
    try {
      await port?.saveFileSummaryParams({ fileId, params: { mode, templateId: id } });
    } catch {
      // The choice stays on the page; the next start saves it again.
    }
  };

  const startGuide = async () => {
    const guides = guideActionsOf(ports);
    if (!guides) return;
    setGuideStarting(true);
    props.onGuideStarting(true);
    try {
      props.onGuideState(await guides.markHomeGuideClicked(fileId));
      await wait(GUIDE_PAUSE_MS);
      props.onGuideState(await guides.startPresetSummary(fileId));
    } catch {
      // The guide's own log has it; the step stays where it was.
    } finally {
      setGuideStarting(false);
      props.onGuideStarting(false);
    }
  };

  // Edit mode: the draft and its error.
  const [draft, setDraft] = useState('');
  const [draftError, setDraftError] = useState<string | undefined>();
  const savingDraft = useRef(false);
  useEffect(() => {
    setDraft(props.editing ? text : '');
    setDraftError(undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.editing]);
  useEffect(() => {
    if (props.editing && (text.trim() === '' || summaryRunning)) setDraft('');
  }, [props.editing, text, summaryRunning]);

  const saveDraft = useCallback(async (): Promise<boolean> => {
    if (!props.editing || !editable) return true;
    if (savingDraft.current) return false;
    if (draft.trim() === '') {
      setDraftError(t('summaryCannotBeEmpty'));
      return false;
    }
    if (draft.trim() === text.trim()) return true;
    if (!port) return false;
    savingDraft.current = true;
    try {
      const reply = await port.editSummary({ fileId, summaryText: draft });
      if (reply.ok || reply.reason === 'unchanged') {
        setDraftError(undefined);
        return true;
      }
      setDraftError(t(reply.reason === 'emptySummary' ? 'summaryCannotBeEmpty' : 'summarySaveFailed'));
      return false;
    } catch {
      setDraftError(t('summarySaveFailed'));
      return false;
    } finally {
      savingDraft.current = false;
    }
  }, [props.editing, editable, draft, text, port, fileId, t]);

  const scrollBox = useRef<HTMLDivElement>(null);
  const savedScroll = useRef<number | undefined>(undefined);
  useImperativeHandle(ref, () => ({
    saveDraft,
    captureScroll() {
      savedScroll.current = scrollBox.current?.scrollTop;
    },
    restoreScroll() {
      const box = scrollBox.current;
      const top = savedScroll.current;
      savedScroll.current = undefined;
      if (!box || top === undefined || props.editing) return;
      box.scrollTop = Math.min(Math.max(0, top), Math.max(0, box.scrollHeight - box.clientHeight));
    },
  }));

  // The search marks the rendered summary after each render.
  const viewer = useRef<HTMLDivElement>(null);
  const [marks, setMarks] = useState<HTMLElement[]>([]);
  const query = props.search?.isActive ? props.search.query : '';
  useLayoutEffect(() => {
    const root = viewer.current;
    if (!root) return;
    setMarks(searchable ? markMatches(root, query) : markMatches(root, ''));
  }, [query, text, searchable, props.active]);
  useEffect(() => props.onMatchCount?.(marks.length), [marks, props.onMatchCount]);
  useEffect(() => {
    if (marks.length > 0) showCurrentMark(marks, Math.min(props.search?.index ?? 0, marks.length - 1));
  }, [marks, props.search?.index]);

  const anchorAction: EditorToolbarAction = {
    key: 'time-anchor',
    title: t('summaryInsertAnchor'),
    icon: <ClockCircleOutlined />,
    onSelect: (_editor, helpers) => {
      const second = Math.floor(controller.getState().currentTime);
      helpers.insertLink({ href: seekLinkOf(fileId, second), text: formatClock(second) });
    },
  };

  const slot = props.active ? document.getElementById(props.templateSlotId) : null;
  const selectorDisabled = props.editing || onboarding || summaryRunning || transcriptionRunning;
  const selector = (
    <Dropdown
      disabled={selectorDisabled}
      trigger={['click']}
      menu={{
        items: [
          ...templates.map((tpl) => ({ key: String(tpl.id), label: titleOf(tpl), icon: <FileTextOutlined /> })),
          { type: 'divider' as const },
          { key: 'set-template', label: t('summarySetTemplate') },
        ],
        selectable: true,
        selectedKeys: template ? [String(template.id)] : [],
        onClick: ({ key }) => {
          if (key === 'set-template') void openSettingWindow({ route: ROUTE_SETTING_CALLWORD });
          else void chooseTemplate(Number(key));
        },
      }}
    >
      <Button size="small" type="text" disabled={selectorDisabled} data-control="template-selector">
        <FileTextOutlined /> {templateTitle} <DownOutlined />
      </Button>
    </Dropdown>
  );

  const modeRow = (
    <div className="detail-mode-row">
      <span>{t('summaryMode')}</span>
      <Dropdown
        disabled={onboarding || summaryRunning || transcriptionRunning || props.editing}
        trigger={['click']}
        open={auth === 'authenticated' ? undefined : false}
        onOpenChange={(open) => open && auth !== 'authenticated' && loginModalOf(ports)?.open({})}
        menu={{
          items: [
            { key: 'local', label: <span>{t('transcriptOnDevice')} <span className="detail-tag">{t('summaryMacOnly')}</span></span>, disabled: true },
            { key: 'cloud', label: <div><div>{t('transcriptCloudAi')}</div><div className="detail-subtitle">{t('transcriptCloudSubtitle')}</div></div> },
          ],
          selectable: true,
          selectedKeys: [mode],
          onClick: ({ key }) => {
            if (key === 'local') return void copyMacLink();
            setChosenMode('cloud');
            if (summaryStartable(status) && !startDisabled) setDialog({ mode: 'cloud' });
          },
        }}
      >
        <Button size="small" disabled={onboarding || summaryRunning || transcriptionRunning || props.editing} onClick={() => auth !== 'authenticated' && loginModalOf(ports)?.open({})} data-control="summary-mode">
          {t(mode === 'local' ? 'transcriptOnDevice' : 'transcriptCloudAi')}
        </Button>
      </Dropdown>
    </div>
  );

  const state = (children: ReactNode) => (
    <div className="detail-state" data-testid="summary-state" data-status={status}>
      {children}
    </div>
  );
  const summarizeButton = (
    <Button type="primary" disabled={startDisabled} onClick={() => void summarizeNow()} data-control="summarize-now">
      {t('summarizeNow')}
    </Button>
  );
  let body: ReactNode = null;
  switch (status) {
    case 'loading':
      body = null;
      break;
    case 'waitingTranscription':
      body = state(<><Spin /><div>{t('summaryGenerating')}</div></>);
      break;
    case 'processing':
    case 'guideProcessing':
      body = state(<><Spin /><div>{t('summaryGeneratingShort')}</div></>);
      break;
    case 'guideWaiting':
      body = state(<div>{t('summaryNeedsTranscript')}</div>);
      break;
    case 'guideReady':
      body = state(
        <>
          <div>{t('summaryReadyText')}</div>
          <span className="detail-guide-target">
            <Button type="primary" onClick={() => void startGuide()} data-control="summarize-now">{t('summarizeNow')}</Button>
            <img className="detail-guide-hand" src={pointingHand} alt="" />
          </span>
        </>,
      );
      break;
    case 'completed':
      body = props.editing ? (
        <div
          className="detail-summary-editor"
          onKeyDown={(e) => {
            if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') {
              e.preventDefault();
              void saveDraft().then((ok) => ok && props.saveEdits());
            }
          }}
        >
          <MarkdownEditor value={draft} onChange={setDraft} onLinkClick={(l) => props.onLink(l.href)} toolbarActions={[anchorAction]} toolbarActionsPlacement="start" />
          {draftError && <div className="detail-error" data-testid="summary-error">{draftError}</div>}
        </div>
      ) : (
        <MarkdownViewer value={text} contentRef={viewer} onLinkClick={(l) => props.onLink(l.href)} className="detail-summary-viewer" />
      );
      break;
    case 'emptySummary':
      body = state(<div>{t('summaryEmpty')}</div>);
      break;
    case 'noTranscript':
      body = state(
        <>
          <div>{t('summaryNeedsTranscript')}</div>
          <Button type="primary" disabled={startDisabled} onClick={props.onAskRetranscribe}>{t('transcriptTranscribeNow')}</Button>
        </>,
      );
      break;
    case 'modelMissing':
      body = state(
        <>
          <div>{t('summaryModelMissing')}</div>
          <Button type="primary" onClick={() => setDialog({ mode: 'cloud' })}>{t('transcriptCloudAi')}</Button>
        </>,
      );
      break;
    case 'localUnsupported':
      body = state(
        <>
          <div>{t('summaryLocalUnsupported')}</div>
          <Button type="primary" onClick={() => void copyMacLink()}>{t('summaryGetMacMode')}</Button>
        </>,
      );
      break;
    case 'readyAutoOff':
      body = state(
        <>
          <div>{t('summaryReadyText')}</div>
          {summarizeButton}
          <div className="detail-hint">
            {t('summaryTip')}
            <Button type="link" size="small" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_WHOLE, focus: 'wholeAutoSettings' })}>
              {t('autoSummaryOffSummaryStateLink')}
            </Button>
            {t('summaryTipTail')}
          </div>
        </>,
      );
      break;
    case 'notLoggedIn':
      body = state(
        <>
          <div>{t('summarySignIn')}</div>
          <Button
            type="primary"
            onClick={() => loginModalOf(ports)?.open({ summaryContinuation: { fileId, mode, ...(template ? { selectedTemplateId: template.id } : {}), triggerSource: 'manual' } })}
          >
            {t('transcriptSignIn')}
          </Button>
        </>,
      );
      break;
    case 'loadFailed':
      body = state(
        <>
          <div>{t('summaryLoadFailed')}</div>
          <Button type="primary" onClick={() => setDialog({ mode })}>{t('summaryRetry')}</Button>
        </>,
      );
      break;
    default:
      body = state(
        <>
          <div>{t('summaryReadyText')}</div>
          {summarizeButton}
        </>,
      );
  }

  return (
    <div className="detail-tab-pane" style={{ display: props.active ? 'flex' : 'none' }} data-testid="summary-tab" data-status={status}>
      {toastHolder}
      {slot && createPortal(selector, slot)}
      {status !== 'completed' && status !== 'loading' && modeRow}
      <div className="detail-summary-scroll" ref={scrollBox}>
        {body}
      </div>
      {dialog && (
        <RegenerateDialog
          open
          mode={dialog.mode}
          templateId={[chosenTemplate, fileParams?.templateId, task?.templateId, detail?.templateId].find((id) => id !== undefined && id > 0)}
          templates={templates}
          defaultTemplateId={settings.defaultTemplateId ?? undefined}
          titleOf={titleOf}
          onCopyMacLink={() => void copyMacLink()}
          onCancel={() => setDialog(undefined)}
          onConfirm={async (choice) => {
            const started = await startSummary({ mode: choice.mode, templateId: choice.templateId, trigger: dialog.trigger });
            if (started) setDialog(undefined);
            return started;
          }}
        />
      )}
    </div>
  );
});

// The "Transcript" tab: the file's timed speaker segments, or what stands
// in for them (a running task, an offer to transcribe, the onboarding's
// step); the mode switcher, the retranscription dialog, speaker and text
// editing.
import { Button, Dropdown, message, Spin } from 'antd';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import {
  idleOfferOf,
  RUNNING_SUMMARY,
  RUNNING_TRANSCRIPTION,
  transcriptStatusOf,
  viewStatusOf,
  type OnboardingStep,
} from '../../../detail-view';
import { speakerDisplayName } from '../../../export';
import { pointingHandImage as pointingHand } from '../../../library-view';
import { openSettingWindow, ROUTE_SETTING_ABOUT, ROUTE_SETTING_AIMODEL, ROUTE_SETTING_WHOLE } from '../../../navigation';
import type { FileListItem, GuideState } from '../../../readmodels';
import { findMatches } from '../../../search';
import {
  fileTaskParams,
  labelOfCode,
  MODEL_CATALOG,
  speakerList,
  useTranscriptionSettings,
  type Capabilities,
  type Segment,
  type Transcript,
  type TranscriptionMode,
  type TranscriptionParams,
  type TriggerSource,
} from '../../../transcription';
import { useWindowPorts, type WindowState } from '../../../wiring';
import type { DetailSearch } from '../detail-toolbar';
import { guideActionsOf, loginModalOf } from '../detail-ports';
import { RetranscribeDialog } from './retranscribe-dialog';
import { SegmentList, type SegmentListHandle } from './segment-list';
import { SpeakerPanel } from './speaker-panel';


export interface TranscriptTabHandle {
  saveDrafts(): Promise<boolean>;
  captureScroll(): void;
  restoreScroll(): void;
}

export interface TranscriptTabProps {
  item: FileListItem;
  active: boolean;
  editing: boolean;
  showTimeline: boolean;
  search?: DetailSearch;
  onMatchCount?(count: number): void;
  onInfo(info: { searchable: boolean; editable: boolean }): void;
  step?: OnboardingStep;
  onGuideStarting(on: boolean): void;
  onGuideState(state: GuideState): void;
  // Raised by the recording settings' "Transcribe Again".
  retranscribeAsk: number;
  onTranscriptShown(): void;
}

const GUIDE_PAUSE_MS = 2000;
const SPEAKER_FAILURES: Record<string, string | undefined> = {
  emptyName: 'transcriptSpeakerEmpty',
  nameTooLong: 'transcriptSpeakerTooLong',
  nameUnchanged: undefined,
};

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const TranscriptTab = forwardRef<TranscriptTabHandle, TranscriptTabProps>(function TranscriptTab(props, ref) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const { item } = props;
  const fileId = item.file.id;
  const ports = useWindowPorts();
  const port = ports.transcriptionCommandPort;
  const [toast, toastHolder] = message.useMessage();
  const task = useSelector((s: WindowState) => s.transcription.taskByFileId[fileId]);
  const storeRequest = useSelector((s: WindowState) => s.transcription.requestByFileId[fileId]);
  const resultMeta = useSelector((s: WindowState) => s.transcription.resultMetaByFileId[fileId]);
  const auth = useSelector((s: WindowState) => s.auth.status);
  const settingsStore = ports.transcriptionSettings;
  const settings = useTranscriptionSettings(settingsStore!);

  const [transcript, setTranscript] = useState<Transcript | undefined>();
  const [request, setRequest] = useState<{ loading: boolean; scope?: string; error?: string }>({ loading: true, scope: 'hydrate' });
  const [fileParams, setFileParams] = useState<TranscriptionParams | undefined>();
  const [guideStarting, setGuideStarting] = useState(false);
  const version = resultMeta?.resultVersion;

  useEffect(() => {
    if (!port) return;
    let alive = true;
    setRequest((r) => ({ ...r, loading: true, scope: r.scope === 'transcribe' ? 'transcribe' : 'hydrate' }));
    port.hydrateFile(fileId).then(
      (result) => {
        if (!alive) return;
        setTranscript(result);
        setRequest((r) => (r.scope === 'transcribe' ? r : { loading: false }));
      },
      (e: unknown) => alive && setRequest({ loading: false, error: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      alive = false;
    };
  }, [port, fileId, version]);

  useEffect(() => {
    if (!port) return;
    let alive = true;
    port.getFileParams(fileId).then(
      (p) => alive && setFileParams(p ? { mode: p.mode, languageMode: p.languageMode, ...(p.language ? { language: p.language } : {}), model: p.model } : undefined),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [port, fileId, task?.id, version]);

  const segments = transcript?.segments ?? [];
  const hasText = segments.some((s) => s.text.trim() !== '');
  const viewStatus = viewStatusOf(task?.status, item.transcription.status);
  const status = transcriptStatusOf({
    request: request.loading || request.error ? request : storeRequest,
    segmentCount: segments.length,
    viewStatus,
    itemStatus: task?.status ?? item.transcription.status,
    step: props.step,
    guideStarting,
  });
  const taskRunning = !!task && RUNNING_TRANSCRIPTION.has(task.status);
  const summaryRunning = RUNNING_SUMMARY.has(item.summary.status);
  const onboarding = props.step !== undefined && props.step !== 'completed';
  const shownMode: TranscriptionMode =
    taskRunning || task?.status === 'lost' ? task!.mode : ((transcript?.mode as TranscriptionMode | undefined) ?? settings.defaultMode);

  const searchable = status === 'populated' && hasText && !props.editing;
  const matchCount = useMemo(
    () => (searchable && props.search?.query.trim() ? segments.reduce((n, s) => n + findMatches(s.text, props.search!.query).length, 0) : 0),
    [searchable, segments, props.search],
  );
  useEffect(() => props.onMatchCount?.(matchCount), [matchCount, props.onMatchCount]);
  const editable = status === 'populated' && hasText;
  useEffect(() => props.onInfo({ searchable, editable }), [searchable, editable]);

  // Drafts for edit mode, taken when it starts and dropped when it ends.
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const originals = useRef<Record<string, string>>({});
  const [saveError, setSaveError] = useState(false);
  const list = useRef<SegmentListHandle>(null);
  useEffect(() => {
    if (props.editing) {
      const texts = Object.fromEntries(segments.map((s) => [s.id, s.text]));
      originals.current = texts;
      setDrafts(texts);
      setSaveError(false);
      if (props.active) setTimeout(() => list.current?.focusFirstVisible(), 0);
    } else {
      originals.current = {};
      setDrafts({});
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.editing]);

  useImperativeHandle(ref, () => ({
    async saveDrafts() {
      if (!port || !props.editing) return true;
      for (const segment of segments) {
        const draft = drafts[segment.id];
        if (draft === undefined || draft === originals.current[segment.id]) continue;
        try {
          await port.editSegment({ fileId, segmentId: segment.id, text: draft });
          originals.current[segment.id] = draft;
        } catch {
          setSaveError(true);
          return false;
        }
      }
      return true;
    },
    captureScroll: () => list.current?.captureScroll(),
    restoreScroll: () => list.current?.restoreScroll(),
  }));

  const loadCapabilities = useCallback(
    () => (port ? port.listCapabilities({ effectiveInterfaceLanguage: language }) : Promise.resolve(undefined as Capabilities | undefined)),
    [port, language],
  );
  const [capabilities, setCapabilities] = useState<Capabilities | undefined>();
  useEffect(() => {
    void loadCapabilities().then(setCapabilities, () => {});
  }, [loadCapabilities]);

  const initialParams = (): TranscriptionParams =>
    fileTaskParams(fileParams ?? { mode: settings.defaultMode, languageMode: settings.languageMode, language: settings.language, model: settings.defaultModel }, settings, language, capabilities?.local.models ?? []);

  const [dialog, setDialog] = useState<{ mode: TranscriptionMode; trigger: TriggerSource } | undefined>();
  useEffect(() => {
    if (props.retranscribeAsk > 0) setDialog({ mode: initialParams().mode, trigger: 'manualRetranscribe' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.retranscribeAsk]);

  const start = async (params: TranscriptionParams, trigger: TriggerSource) => {
    if (!port) return;
    props.onTranscriptShown();
    setRequest({ loading: true, scope: 'transcribe' });
    try {
      const reply = await port.retranscribe({ fileId, audioDurationMinutes: Math.max(0, item.file.duration / 60), params, triggerSource: trigger });
      if (!reply.ok) {
        if ((reply.reason as string) === 'loginRequired') toast.warning(t('transcriptSignInToStart'));
        else if (reply.reason === 'localModelMissing') toast.warning(t('transcriptDownloadModelFirst'));
      }
    } catch (e) {
      toast.error(t('detailActionFailed'));
      setRequest({ loading: false, error: e instanceof Error ? e.message : String(e) });
      return;
    }
    setRequest({ loading: false });
  };

  const confirmDialog = (params: TranscriptionParams) => {
    const trigger = dialog?.trigger ?? 'manualRetranscribe';
    if (auth !== 'authenticated') {
      loginModalOf(ports)?.open({ transcriptionContinuation: { fileId, triggerSource: settings.autoTranscribeAfterRecordOrImport ? 'importCompleted' : 'manualRetranscribe' } });
      return;
    }
    setDialog(undefined);
    void start(params, trigger);
  };

  // Signed in with a continuation for this file: its transcription starts.
  const previousAuth = useRef(auth);
  useEffect(() => {
    const before = previousAuth.current;
    previousAuth.current = auth;
    if (auth !== 'authenticated' || before === 'authenticated') return;
    const modal = loginModalOf(ports);
    const pending = modal?.consumePendingTranscriptionContinuation?.();
    if (!pending || pending.fileId !== fileId) return;
    if (segments.length > 0 || taskRunning || summaryRunning || !settings.autoTranscribeAfterRecordOrImport) return;
    void start(initialParams(), (pending.triggerSource as TriggerSource | undefined) ?? 'importCompleted');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [auth]);

  const startGuide = async () => {
    const guides = guideActionsOf(ports);
    if (!guides) return;
    setGuideStarting(true);
    props.onGuideStarting(true);
    try {
      props.onGuideState(await guides.markHomeGuideClicked(fileId));
      await wait(GUIDE_PAUSE_MS);
      props.onGuideState(await guides.startPresetTranscript(fileId));
    } catch {
      // The guide's own log has it; the step stays where it was.
    } finally {
      setGuideStarting(false);
      props.onGuideStarting(false);
    }
  };

  const aliases = transcript?.speakerAliases ?? {};
  const displayNameOf = (s: Segment) => speakerDisplayName(s.speaker, s.speakerName, aliases, language);
  const [speakerFor, setSpeakerFor] = useState<{ segment: Segment; left: number; top: number } | undefined>();
  const speakers = transcript ? speakerList(transcript.segments, aliases) : [];

  const confirmSpeaker = async (name: string, replaceAll: boolean): Promise<string | undefined> => {
    if (!port || !speakerFor) return undefined;
    const { segment } = speakerFor;
    try {
      const reply = await port.editSegmentSpeaker({ fileId, segmentId: segment.id, sourceSpeaker: segment.speaker, targetName: name, replaceAll });
      if (reply.ok) return undefined;
      if (reply.reason in SPEAKER_FAILURES) {
        const key = SPEAKER_FAILURES[reply.reason];
        return key ? t(key) : undefined;
      }
      return t('transcriptSpeakerSaveFailed');
    } catch {
      return t('transcriptSpeakerSaveFailed');
    }
  };

  const modelLabel = (params: TranscriptionParams | undefined) => {
    if (!params || params.mode === 'cloud') return t('transcriptCloudAi');
    const catalog = MODEL_CATALOG.find((m) => m.id === params.model);
    const name = catalog?.name[language as 'zh' | 'en' | 'ja'] ?? catalog?.name.en;
    return name ?? capabilities?.local.models.find((m) => m.id === params.model)?.label ?? params.model;
  };

  const transcribeDisabled = onboarding || summaryRunning || props.editing;
  const modeDisabled = taskRunning || onboarding || request.loading || status === 'processing' || summaryRunning || props.editing;

  const modeSwitcher = (
    <div className="detail-mode-row">
      <span>{t('transcriptMode')}</span>
      <Dropdown
        disabled={modeDisabled}
        trigger={['click']}
        open={auth === 'authenticated' ? undefined : false}
        onOpenChange={(open) => {
          if (open && auth !== 'authenticated') loginModalOf(ports)?.open({});
        }}
        menu={{
          items: [
            { key: 'local', label: t('transcriptOnDevice') },
            { key: 'cloud', label: <div><div>{t('transcriptCloudAi')}</div><div className="detail-subtitle">{t('transcriptCloudSubtitle')}</div></div> },
          ],
          selectable: true,
          selectedKeys: [shownMode],
          onClick: ({ key }) => key !== shownMode && setDialog({ mode: key as TranscriptionMode, trigger: 'modeSwitch' }),
        }}
      >
        <Button size="small" disabled={modeDisabled} onClick={() => auth !== 'authenticated' && loginModalOf(ports)?.open({})} data-control="transcript-mode">
          {t(onboarding || shownMode === 'local' ? 'transcriptOnDevice' : 'transcriptCloudAi')}
        </Button>
      </Dropdown>
    </div>
  );

  const processingView = (guide: boolean) => {
    const params = guide ? undefined : (task?.params ?? fileParams);
    const firstModel = MODEL_CATALOG[0];
    const model = guide
      ? `${t('transcriptLocalModelPrefix')}${firstModel?.name[language as 'zh' | 'en' | 'ja'] ?? 'Whisper-small'}`
      : modelLabel(params);
    const languageCode = guide ? 'en' : (params?.language ?? '');
    const local = (task?.mode ?? params?.mode) === 'local';
    return (
      <div className="detail-state" data-testid="transcript-processing">
        <Spin />
        {!guide && local && task && (
          <Button onClick={() => void port?.cancelQueuedTask(task.id)} data-control="transcript-stop">{t('transcriptStop')}</Button>
        )}
        <div>{t('transcriptProcessing')}</div>
        <div className="detail-state-box">
          <div className="detail-dialog-heading">{t('transcriptSettingsTitle')}</div>
          <div>{`${t('transcriptAudioLanguage')}：${languageCode ? labelOfCode(languageCode, language) : ''}`}</div>
          <div>{`${t('transcriptModel')}：${model}`}</div>
        </div>
      </div>
    );
  };

  const idleView = () => {
    const offer = idleOfferOf(task?.errorCode ?? request.error, auth);
    if (offer === 'restoring') return null;
    if (offer === 'localModelMissing')
      return (
        <div className="detail-state" data-testid="transcript-idle" data-offer={offer}>
          <div>{t('transcriptDownloadModelFirst')}</div>
          <Button type="primary" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_AIMODEL })}>{t('transcriptAiModels')}</Button>
        </div>
      );
    if (offer === 'localRuntimeResourceMissing')
      return (
        <div className="detail-state" data-testid="transcript-idle" data-offer={offer}>
          <div>{t('transcriptRuntimeMissing')}</div>
          <div className="detail-hint">{t('transcriptRuntimeMissingHint')}</div>
          <Button type="primary" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_ABOUT })}>{t('transcriptAbout')}</Button>
        </div>
      );
    if (offer === 'signIn')
      return (
        <div className="detail-state" data-testid="transcript-idle" data-offer={offer}>
          <div>{t('transcriptSignInPrompt')}</div>
          <Button type="primary" onClick={() => loginModalOf(ports)?.open({ transcriptionContinuation: { fileId, triggerSource: settings.autoTranscribeAfterRecordOrImport ? 'importCompleted' : 'manualRetranscribe' } })}>
            {t('transcriptSignIn')}
          </Button>
        </div>
      );
    return (
      <div className="detail-state" data-testid="transcript-idle" data-offer={offer}>
        <div>{t('transcriptNoTranscript')}</div>
        <Button type="primary" disabled={transcribeDisabled} onClick={() => setDialog({ mode: shownMode, trigger: 'manualRetranscribe' })} data-control="transcribe-now">
          {t('transcriptTranscribeNow')}
        </Button>
        {!settings.autoTranscribeAfterRecordOrImport && (
          <div className="detail-hint">
            {t('transcriptTip')}
            <Button type="link" size="small" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_WHOLE, focus: 'wholeAutoSettings' })}>
              {t('autoTranscriptionOffTranscriptStateLink')}
            </Button>
          </div>
        )}
      </div>
    );
  };

  let body: React.ReactNode = null;
  if (status === 'processing') body = processingView(false);
  else if (status === 'guideProcessing') body = processingView(true);
  else if (status === 'guideReady')
    body = (
      <div className="detail-state" data-testid="transcript-guide">
        <div>{t('transcriptNoTranscript')}</div>
        <span className="detail-guide-target">
          <Button type="primary" onClick={() => void startGuide()} data-control="transcribe-now">{t('transcriptTranscribeNow')}</Button>
          <img className="detail-guide-hand" src={pointingHand} alt="" />
        </span>
      </div>
    );
  else if (status === 'idle') body = idleView();
  else if (status === 'lost')
    body = (
      <div className="detail-state" data-testid="transcript-lost">
        <div>{t('transcriptNoTranscript')}</div>
        <Button type="primary" disabled={transcribeDisabled} onClick={() => setDialog({ mode: shownMode, trigger: 'manualRetranscribe' })}>
          {t('transcriptTranscribeAgain')}
        </Button>
      </div>
    );
  else if (status === 'empty') body = <div className="detail-state" data-testid="transcript-empty">{t('transcriptNoAudio')}</div>;
  else if (status === 'populated')
    body = (
      <>
        <SegmentList
          ref={list}
          segments={segments}
          displayNameOf={displayNameOf}
          showTimeline={props.showTimeline}
          editing={props.editing}
          drafts={drafts}
          saveError={saveError}
          onDraft={(id, text) => setDrafts((d) => ({ ...d, [id]: text }))}
          query={props.search?.isActive ? (props.search.query ?? '') : ''}
          currentMatch={props.search?.isActive && matchCount > 0 ? props.search.index : -1}
          onSpeaker={(segment, anchor) => {
            if (props.editing) return;
            const box = anchor.getBoundingClientRect();
            setSpeakerFor({ segment, left: box.left, top: box.bottom + 4 });
          }}
        />
        {speakerFor &&
          createPortal(
            <div className="detail-speaker-mask" onClick={() => setSpeakerFor(undefined)}>
              <div className="detail-speaker-popup" style={{ left: Math.min(speakerFor.left, window.innerWidth - 360), top: Math.min(speakerFor.top, window.innerHeight - 296) }}>
                <SpeakerPanel
                  key={speakerFor.segment.id}
                  currentName={displayNameOf(speakerFor.segment)}
                  others={speakers
                    .filter((s) => s.speaker !== speakerFor.segment.speaker)
                    .map((s) => ({ speaker: s.speaker, name: speakerDisplayName(s.speaker, s.displayName, aliases, language) }))}
                  onConfirm={confirmSpeaker}
                  onClose={() => setSpeakerFor(undefined)}
                />
              </div>
            </div>,
            document.body,
          )}
      </>
    );

  return (
    <div className="detail-tab-pane" style={{ display: props.active ? 'flex' : 'none' }} data-testid="transcript-tab" data-status={status}>
      {toastHolder}
      {status !== 'populated' && status !== 'loading' && modeSwitcher}
      {status === 'populated' && <div className="detail-pane-top">{modeSwitcher}</div>}
      {body}
      {dialog && (
        <RetranscribeDialog
          open
          mode={dialog.mode}
          params={initialParams()}
          loadCapabilities={loadCapabilities}
          summaryRunning={summaryRunning}
          onCancel={() => setDialog(undefined)}
          onConfirm={confirmDialog}
        />
      )}
    </div>
  );
});

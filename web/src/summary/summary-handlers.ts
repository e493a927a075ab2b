// The summary domain's handlers in "main-page": one per request name, each
// running the port's operation and answering with the envelope. File ids
// become numbers and task ids texts on arrival; the checks of the other
// payloads are the service's.
import type { DomainHandlerRegistry } from '../bridge';
import { SUMMARY_CMD_ERROR, SummaryRequest as R, type SummaryCommandPort } from './summary-port';

export function registerSummaryHandlers(registry: DomainHandlerRegistry, port: SummaryCommandPort): Promise<void> {
  const id = (p: unknown) => Number(p);
  const text = (p: unknown) => (p === undefined || p === null ? '' : String(p));
  const orNull = async <T>(v: Promise<T | undefined>) => (await v) ?? null;
  const updateArgs = (p: unknown) => {
    const v = (p ?? {}) as { id?: unknown; input?: unknown };
    if (typeof v !== 'object' || v === null) throw new Error('Invalid updateSummaryTemplate payload');
    return [v.id as number, v.input as never] as const;
  };
  return registry.register('summary', SUMMARY_CMD_ERROR, {
    // The runtime is main-page's own; a request from elsewhere changes nothing.
    [R.INIT]: async () => undefined,
    [R.HYDRATE_RUNTIME]: () => port.hydrateRuntime(),
    [R.GET_SNAPSHOT]: () => port.getSummarySnapshot(),
    [R.SEARCH_SUMMARY_IDS]: (p) => port.searchSummaryIds(text(p)),
    [R.LOAD_DETAIL]: (p) => orNull(port.loadSummaryDetail(id(p))),
    [R.GET_FILE_PARAMS]: (p) => orNull(port.getFileSummaryParams(id(p))),
    [R.SAVE_FILE_PARAMS]: (p) => port.saveFileSummaryParams(p as never),
    [R.RESOLVE_CREATE_INPUT]: (p) => port.resolveSummaryCreateInput(p as never),
    [R.REPAIR_INTERRUPTED_TASKS]: (p) => port.repairInterruptedSummaryTasks(p as never),
    [R.CREATE_TASK]: (p) => port.createSummaryTask(p as never),
    [R.REGENERATE]: (p) => port.regenerateSummary(p as never),
    [R.APPLY_GUIDE_PRESET_SUMMARY]: (p) => port.applyGuidePresetSummary(p as never),
    [R.RETRY_TASK]: (p) => port.retryTask(id(p)),
    [R.EDIT_SUMMARY]: (p) => port.editSummary(p as never),
    [R.CANCEL_TASK]: (p) => port.cancelTask(text(p)),
    [R.DELETE]: (p) => port.deleteSummary(id(p)),
    [R.DELETE_BY_FILE_ID]: (p) => port.deleteByFileId(id(p)),
    [R.GENERATE_AI_TITLE_CANDIDATE]: (p) => orNull(port.generateAiTitleCandidate(p as never)),
    [R.GET_SUMMARY_FOR_TITLE]: (p) => orNull(port.getSummaryForTitle(id(p))),
    [R.GENERATE_TITLE_FOR_FILE]: (p) => orNull(port.generateTitleForFile(id(p))),
    [R.EXECUTE_LOCAL_QUEUED_TASK]: (p) => port.executeLocalQueuedTask(text(p)),
    [R.STOP_RUNTIME_FOR_LOGOUT]: (p) => port.stopRuntimeForLogout((p ?? {}) as never),
    [R.LIST_VISIBLE_TEMPLATES]: () => port.listVisibleSummaryTemplates(),
    [R.GET_DEFAULT_TEMPLATE]: () => orNull(port.getDefaultSummaryTemplate()),
    [R.GET_TEMPLATE_FOR_EDIT]: (p) => orNull(port.getSummaryTemplateForEdit(p as number)),
    [R.CREATE_TEMPLATE]: (p) => port.createCustomSummaryTemplate(p as never),
    [R.UPDATE_TEMPLATE]: (p) => port.updateSummaryTemplate(...updateArgs(p)),
    [R.SOFT_DELETE_TEMPLATE]: (p) => port.softDeleteSummaryTemplate(p as number),
    [R.REORDER_TEMPLATES]: (p) => port.reorderSummaryTemplates(p as number[]),
    [R.RESET_BUILTIN_TEMPLATES]: () => port.resetBuiltinSummaryTemplatesToDefault(),
    [R.RESET_BUILTIN_TEMPLATE]: (p) => port.resetBuiltinSummaryTemplate(p as number),
  });
}

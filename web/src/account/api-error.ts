// The error side of every account-service result: one record, its thrown
// form, and the texts of the service's error codes.
export interface ApiError {
  errCode: number;
  message: string;
  displayType: string;
  payload?: unknown;
}

export type ApiResult<T> = { ok: true; data: T } | { ok: false; error: ApiError };

export const ACCESS_TOKEN_EXPIRED = 1004;

// The service's error codes with the message shown when a reply gives none.
export const ERROR_CODE_MESSAGES: Readonly<Record<number, string>> = {
  1004: 'Access token expired',
  1005: 'Credential does not belong to current user',
  1007: 'Invalid email code',
  1008: 'Email code expired',
  1010: 'Invalid Google credential',
  1011: 'Identity already bound',
  1012: 'Cannot unbind last identity',
  1015: 'Max active devices exceeded',
  1016: 'Logout failed',
  1018: 'Old email not verified',
  1019: 'Email send too frequent',
};

export const UNKNOWN_ERROR = 'Unknown error';

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** errCode 0 when none; the message given, else the code's text, else
 *  "Unknown error"; displayType "toast" when none. */
export function makeApiError(errCode?: unknown, message?: unknown, displayType?: unknown, payload?: unknown): ApiError {
  const code = typeof errCode === 'number' && Number.isFinite(errCode) ? errCode : 0;
  return {
    errCode: code,
    message: nonEmpty(message) ? message : (ERROR_CODE_MESSAGES[code] ?? UNKNOWN_ERROR),
    displayType: nonEmpty(displayType) ? displayType : 'toast',
    ...(payload !== undefined ? { payload } : {}),
  };
}

export class ApiResponseError extends Error {
  readonly record: ApiError;
  constructor(record: ApiError) {
    super(record.message);
    this.name = 'ApiResponseError';
    this.record = record;
  }
  get errCode(): number {
    return this.record.errCode;
  }
  get displayType(): string {
    return this.record.displayType;
  }
  get payload(): unknown {
    return this.record.payload;
  }
}

export function apiResponseError(errCode?: unknown, message?: unknown, displayType?: unknown, payload?: unknown): ApiResponseError {
  return new ApiResponseError(makeApiError(errCode, message, displayType, payload));
}

export const isApiResponseError = (value: unknown): value is ApiResponseError =>
  value instanceof ApiResponseError || (value instanceof Error && value.name === 'ApiResponseError' && 'record' in value);

/** The errCode-0 toast failure of any thrown value. */
export const failureOf = (message: string): { ok: false; error: ApiError } => ({ ok: false, error: makeApiError(0, message, 'toast') });

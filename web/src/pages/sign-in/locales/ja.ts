// Japanese texts of the sign-in dialog and the e-mail code form.
export const ja = {
  login: {
    title: 'サインインして記録を始めましょう',
    google: 'Google で続ける',
    email: 'メールアドレスで続ける',
    agreePrefix: '続行すると、次に同意したものとみなされます：',
    terms: '利用規約',
    agreeMiddle: 'および',
    privacy: 'プライバシーポリシー',
    back: '戻る',
    emailTitle: 'ようこそ！メールアドレスで登録またはサインイン',
    emailNote: '新しいユーザーは認証後に自動で登録されます',
    emailPlaceholder: 'メールアドレス',
    codePlaceholder: '認証コードを入力',
    send: '送信',
    seconds: '{{s}}秒',
    signIn: 'サインイン',
    or: 'または',
  },
};
